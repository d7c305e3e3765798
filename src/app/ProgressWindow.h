#pragma once
// The progress windows of long work ("Auto Volume", "Saving Wav", the
// conversion of a recording, Recover): a "Progress" text with the name of the
// file worked on, a bar that shows the percent done, and the time left once
// it can be told; title bar only, centred over the active window. It repaints
// itself on every change, also while no events are taken. A cancellable one
// adds a Cancel button, which Escape and the close box press too, and keeps
// the other windows from input while it is up.

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavlin {

class ProgressWindow : public QWidget {
  Q_OBJECT

 public:
  ProgressWindow(const QString& title, int maximum, QWidget* over = nullptr,
                 bool cancellable = false, const QString& fileName = {});

  void SetValue(int value);
  QProgressBar* Bar() const { return m_bar; }
  QLabel* FileLabel() const { return m_file; }
  QLabel* TimeLeftLabel() const { return m_timeLeft; }
  // Null unless the window is cancellable; its clicks are the owner's to take.
  QPushButton* CancelButton() const { return m_cancel; }

  // "About 1:05 left" for work `fraction` done in `elapsedMs`; empty while
  // too little is done to tell (under 2 % or a second).
  static QString TimeLeftText(double fraction, qint64 elapsedMs);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QProgressBar* m_bar;
  QLabel* m_file;
  QLabel* m_timeLeft;
  QPushButton* m_cancel = nullptr;
  QElapsedTimer m_started;
};

}  // namespace tavlin
