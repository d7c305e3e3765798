// The File Type window of Save As.
#include "FileTypeWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "FontFit.h"
#include "WindowPlacement.h"

namespace tavlin {

FileTypeWindow::FileTypeWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Tavlin - File Type?"));
  setFixedSize(172, 120);
  setModal(true);

  auto* label = new QLabel(QStringLiteral("Save File As.."), this);
  label->setAlignment(Qt::AlignCenter);
  label->setGeometry(35, 5, 105, 15);

  m_fiad = new QRadioButton(QStringLiteral("&FIAD"), this);
  m_fiad->setGeometry(40, 25, 95, 25);
  m_fiad->setToolTip(QStringLiteral(
      "Save as FIAD (File In A Disk) Format.. Used for loading programs into Emulators."));
  m_fiad->setChecked(true);

  m_wav = new QRadioButton(QStringLiteral("&Wav (Sound)"), this);
  m_wav->setGeometry(40, 50, 95, 25);
  m_wav->setToolTip(QStringLiteral(
      "Save as Wav formatted sound. Used to transfer back to TI99. Will be 8-bit 44.1KHz Mono."));

  m_ok = new QPushButton(QStringLiteral("&OK"), this);
  m_ok->setGeometry(50, 85, 75, 25);
  m_ok->setDefault(true);
  m_ok->setToolTip(QStringLiteral("Save in the chosen form; Escape saves nothing."));
  connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
  FitToFont(this);

  // Centred on the screen.
  if (QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  // Small prompts keep their size; they are only kept on the screen.
  RememberPlacement(this, nullptr, QStringLiteral("fileType"));
}

FileTypeChoice FileTypeWindow::Choice() const {
  return m_wav->isChecked() ? FileTypeChoice::Wav : FileTypeChoice::Fiad;
}

}  // namespace tavlin
