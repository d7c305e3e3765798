#pragma once
// The small progress windows of long quiet steps ("Auto Volume", "Saving Wav"):
// a "Progress" text and a bar, title bar only, centred over the active window.
// No events are taken while it is up, so it repaints itself on every change.

#include <QWidget>

class QProgressBar;

namespace tavlin {

class ProgressWindow : public QWidget {
  Q_OBJECT

 public:
  ProgressWindow(const QString& title, int maximum, QWidget* over = nullptr);

  void SetValue(int value);
  QProgressBar* Bar() const { return m_bar; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QProgressBar* m_bar;
};

}  // namespace tavlin
