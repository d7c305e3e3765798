#pragma once
// Takes the pictures of the screenshot tour: a window is shown, given time to
// be laid out and painted, grabbed and saved as NAME.png in one folder. A
// picture of a single colour counts as a failure: the window showed nothing.

#include <QPixmap>
#include <QString>

class QWidget;

namespace tavlin::shots {

class Camera {
 public:
  explicit Camera(QString folder) : m_folder(std::move(folder)) {}

  // Shows `window` (when hidden), waits until it is on the screen and painted,
  // and saves its picture.
  void Take(QWidget& window, const QString& name);
  // Saves a picture grabbed earlier, during a run.
  void Save(const QPixmap& picture, const QString& name);
  // Notes a picture that could not be taken.
  void Missed(const QString& name, const QString& why);

  int Taken() const { return m_taken; }
  int Failures() const { return m_failures; }

 private:
  QString m_folder;
  int m_taken = 0;
  int m_failures = 0;
};

// Lets pending events run for about `ms` milliseconds.
void Settle(int ms);

}  // namespace tavlin::shots
