#pragma once
// The small progress windows of long quiet steps ("Auto Volume", "Saving Wav"):
// a "Progress" text and a bar, title bar only, centred over the active window.
// No events are taken while it is up, so it repaints itself on every change.
// A cancellable one (the conversion of a recording) adds a Cancel button and
// keeps the other windows from input while it is up.

#include <QWidget>

class QProgressBar;
class QPushButton;

namespace tavlin {

class ProgressWindow : public QWidget {
  Q_OBJECT

 public:
  ProgressWindow(const QString& title, int maximum, QWidget* over = nullptr,
                 bool cancellable = false);

  void SetValue(int value);
  QProgressBar* Bar() const { return m_bar; }
  QPushButton* CancelButton() const { return m_cancel; }
  bool Cancelled() const { return m_cancelled; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QProgressBar* m_bar;
  QPushButton* m_cancel = nullptr;
  bool m_cancelled = false;
};

}  // namespace tavlin
