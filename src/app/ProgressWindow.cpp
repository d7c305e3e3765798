// A progress window for the volume measurement and the WAV writer.
#include "ProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "FontFit.h"

namespace tavlin {

ProgressWindow::ProgressWindow(const QString& title, int maximum, QWidget* over, bool cancellable)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setWindowTitle(title);
  auto* label = new QLabel(QStringLiteral("Progress"), this);
  m_bar = new QProgressBar(this);
  if (cancellable) {
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(260, 80);
    label->setGeometry(10, 5, 200, 15);
    m_bar->setGeometry(10, 22, 240, 20);
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setGeometry(170, 48, 80, 25);
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_cancelled = true; });
  } else {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(100, 50);
    label->setGeometry(10, 5, 70, 15);
    m_bar->setGeometry(10, 22, 90, 20);
  }
  m_bar->setRange(0, maximum > 0 ? maximum : 1);
  m_bar->setValue(0);
  m_bar->setTextVisible(false);
  FitToFont(this);

  QWidget* active = over ? over : QApplication::activeWindow();
  if (active) move(active->geometry().center() - rect().center());
}

void ProgressWindow::SetValue(int value) {
  if (value == m_bar->value()) return;
  m_bar->setValue(value);
  m_bar->repaint();
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
  // No close box: the window closes when its work is done.
  if (event->spontaneous()) {
    event->ignore();
  } else {
    event->accept();
  }
}

}  // namespace tavlin
