// A progress window for the volume measurement, the WAV writer and the long
// work on a thread.
#include "ProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

#include "FontFit.h"
#include "TimeText.h"
#include "WindowPlacement.h"
#include "core/TimeLeft.h"

namespace tavlin {

QString ProgressWindow::TimeLeftText(double fraction, qint64 elapsedMs) {
  const std::optional<double> left = TimeLeftSeconds(fraction, elapsedMs / 1000.0);
  if (!left) return {};
  return QStringLiteral("About %1 left").arg(MinutesSeconds(*left));
}

ProgressWindow::ProgressWindow(const QString& title, int maximum, QWidget* over, bool cancellable,
                               const QString& fileName)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           (cancellable ? Qt::WindowCloseButtonHint : Qt::WindowType(0))) {
  setWindowTitle(title);
  auto* label = new QLabel(QStringLiteral("Progress"), this);
  m_file = new QLabel(fileName, this);
  m_file->setToolTip(fileName);
  m_bar = new QProgressBar(this);
  m_bar->setToolTip(QStringLiteral("How much of the work is done."));
  m_timeLeft = new QLabel(this);
  m_timeLeft->setToolTip(QStringLiteral("Told from how fast the work has gone so far."));
  ReserveTextRoom(m_timeLeft, {TimeLeftText(0.5, 36000 * 1000)});
  setFixedSize(260, cancellable ? 80 : 70);
  label->setGeometry(10, 5, 50, 15);
  m_file->setGeometry(60, 5, 190, 15);
  m_bar->setGeometry(10, 22, 240, 20);
  m_timeLeft->setGeometry(10, 48, 150, 18);
  if (cancellable) {
    setWindowModality(Qt::ApplicationModal);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setGeometry(170, 48, 80, 25);
    m_cancel->setToolTip(QStringLiteral("Stop the work; nothing it did is kept."));
  } else {
    setAttribute(Qt::WA_ShowWithoutActivating);
  }
  m_bar->setRange(0, maximum > 0 ? maximum : 1);
  m_bar->setValue(0);
  m_bar->setFormat(QStringLiteral("%p %"));
  m_bar->setTextVisible(true);
  FitToFont(this);
  // A long name is cut in its middle: its start and its extension show.
  m_file->setText(m_file->fontMetrics().elidedText(fileName, Qt::ElideMiddle, m_file->width()));

  QWidget* active = over ? over : QApplication::activeWindow();
  if (active) move(active->geometry().center() - rect().center());
  // Small prompts keep their size; they are only kept on the screen.
  RememberPlacement(this, nullptr, QStringLiteral("progress"));
  m_started.start();
}

void ProgressWindow::SetValue(int value) {
  if (value == m_bar->value()) return;
  m_bar->setValue(value);
  const int span = m_bar->maximum() - m_bar->minimum();
  const double fraction = span > 0 ? double(value - m_bar->minimum()) / span : 0.0;
  const QString left = TimeLeftText(fraction, m_started.elapsed());
  if (left != m_timeLeft->text()) m_timeLeft->setText(left);
  m_bar->repaint();
  m_timeLeft->repaint();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
  // The close box of a cancellable window is its Cancel button; the window
  // itself closes when its work is done.
  if (event->spontaneous()) {
    if (m_cancel) m_cancel->click();
    event->ignore();
  } else {
    event->accept();
  }
}

void ProgressWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && m_cancel) {
    m_cancel->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace tavlin
