// The Options dialog: what its buttons ask for is done by OK.
#include "OptionsDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>

#include "FontFit.h"
#include "WindowPlacement.h"
#include "debug/Capture.h"
#include "session/Session.h"

namespace tavlin {
namespace {

QPushButton* Button(QWidget* parent, const QString& text, int x, int y, int w, int h) {
  auto* button = new QPushButton(text, parent);
  button->setGeometry(x, y, w, h);
  button->setAutoDefault(false);
  return button;
}

}  // namespace

OptionsDialog::OptionsDialog(Session& session, Host& host, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_session(session),
      m_host(host) {
  setWindowTitle(QStringLiteral("Tavlin - Options"));
  setFixedSize(288, 227);

  auto* basic = new QGroupBox(QStringLiteral("BASIC Code Display"), this);
  basic->setGeometry(17, 8, 255, 70);
  m_showRecords = new QCheckBox(QStringLiteral("Show &Records."), this);
  m_showRecords->setGeometry(35, 37, 150, 20);
  auto* debugger = new QGroupBox(QStringLiteral("Debugger"), this);
  debugger->setGeometry(17, 90, 255, 70);
  m_clearDebugger = Button(this, QStringLiteral("C&lear Debugger"), 35, 116, 100, 25);
  m_defaults = Button(this, QStringLiteral("&Defaults"), 15, 190, 80, 25);
  m_cancel = Button(this, QStringLiteral("&Cancel"), 105, 190, 80, 25);
  m_ok = Button(this, QStringLiteral("&OK"), 195, 190, 80, 25);
  m_showRecords->setToolTip(
      QStringLiteral("Put the number of each 64-byte record into the listing's lines."));
  m_clearDebugger->setToolTip(
      QStringLiteral("Forget the records Debug has gathered, when OK is pressed."));
  m_defaults->setToolTip(QStringLiteral("Show the options Tavlin starts with."));
  m_cancel->setToolTip(QStringLiteral("Close, changing nothing."));
  m_ok->setToolTip(QStringLiteral("Keep the options shown, and clear the Debugger if asked."));

  m_showRecords->setChecked(m_session.m_listing.m_showRecords);

  connect(m_clearDebugger, &QPushButton::clicked, this, &OptionsDialog::ClearDebugger);
  connect(m_defaults, &QPushButton::clicked, this, &OptionsDialog::RestoreDefaults);
  connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(m_ok, &QPushButton::clicked, this, &OptionsDialog::Confirm);
  FitToFont(this);
  // Small prompts keep their size; they are only kept on the screen.
  RememberPlacement(this, nullptr, QStringLiteral("options"));
}

bool OptionsDialog::Run(Session& session, Host& host, QWidget* parent) {
  OptionsDialog dialog(session, host, parent);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (QWidget* over = QApplication::activeWindow()) {
    dialog.move(over->geometry().center() - dialog.rect().center());
  }
  return dialog.exec() == QDialog::Accepted;
}

void OptionsDialog::ClearDebugger() {
  // Once per dialog: OK clears the capture, once.
  m_clearDebugger->setEnabled(false);
  m_clearPending = true;
}

void OptionsDialog::RestoreDefaults() {
  m_showRecords->setChecked(false);
}

void OptionsDialog::Confirm() {
  m_session.m_listing.m_showRecords = m_showRecords->isChecked();
  accept();
  if (m_clearPending) ClearDebugCapture(m_session.m_capture, m_host);
}

}  // namespace tavlin
