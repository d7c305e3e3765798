// The Status window: read-only fields the run and the tape layer fill in.
#include "StatusWindow.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include "DesignLayout.h"
#include "FontFit.h"

namespace tavlin {
namespace {

// The window's width and a gap, at the design font; both grow with the fit.
constexpr int kLeftOfMainWindow = 174;

QLineEdit* Field(QWidget* parent, int x, int y, int w, int h, bool digitsOnly, const char* tip) {
  auto* field = new QLineEdit(parent);
  field->setToolTip(QString::fromLatin1(tip));
  field->setGeometry(x, y, w, h);
  field->setReadOnly(true);
  field->setFocusPolicy(Qt::NoFocus);
  if (digitsOnly) {
    field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
  }
  return field;
}

void Label(QWidget* parent, const char* text, int x, int y, int w, int h) {
  auto* label = new QLabel(QString::fromLatin1(text), parent);
  label->setGeometry(x, y, w, h);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QGroupBox* Frame(QWidget* parent, const char* title, int x, int y, int w, int h) {
  auto* frame = new QGroupBox(QString::fromLatin1(title), parent);
  frame->setGeometry(x, y, w, h);
  frame->lower();  // behind the fields and labels drawn over it
  return frame;
}

}  // namespace

StatusWindow::StatusWindow(QWidget* mainWindow)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
  setWindowTitle(QStringLiteral("Tavlin - Status"));
  setAttribute(Qt::WA_ShowWithoutActivating);  // Stop stays in reach in the main window
  setFixedSize(168, 150);

  QGroupBox* wav = Frame(this, "Wav", 10, 0, 150, 68);
  m_fileSize = Field(this, 75, 15, 75, 20, false, "The recording's size in kilobytes.");
  m_wavPos = Field(this, 75, 40, 75, 20, true, "How far into the recording the run has read.");
  Label(this, "File Size", 15, 20, 50, 15);
  Label(this, "Wav Pos", 15, 45, 50, 15);
  QGroupBox* fiad = Frame(this, "FIAD", 10, 75, 150, 70);
  m_byteIndex =
      Field(this, 75, 90, 40, 20, false, "The byte just read, counted from the file's start.");
  m_byteValue = Field(this, 120, 90, 30, 20, false, "The byte just read, in hex.");
  m_recordNumber = Field(this, 75, 115, 25, 20, true, "The record being read.");
  m_recordCount = Field(this, 125, 115, 25, 20, true, "The records the file has.");
  Label(this, "Byte", 20, 95, 45, 15);
  Label(this, "Record", 20, 120, 45, 15);
  Label(this, "of", 100, 120, 15, 15);

  const double factor = FitToFont(this);
  // Wider, the fields of the recording show longer numbers; the height stays.
  MakeResizable(this,
                {{wav, kWidens}, {m_fileSize, kWidens}, {m_wavPos, kWidens}, {fiad, kWidens}});
  setMaximumHeight(minimumHeight());
  if (mainWindow) move(mainWindow->pos() - QPoint(FitLength(kLeftOfMainWindow, factor), 0));
}

void StatusWindow::SetFileSize(const QString& text) {
  m_lastFileSize = text;
  m_changed = true;
}

void StatusWindow::SetWavPos(int64_t offset) {
  m_lastWavPos = offset;
  m_changed = true;
}

void StatusWindow::SetByte(int32_t index, int value) {
  m_byteSeen = true;
  m_lastByteIndex = index;
  m_lastByte = value;
  m_changed = true;
}

void StatusWindow::SetRecord(int number, int count) {
  m_recordSeen = true;
  m_lastRecordNumber = number;
  m_lastRecordCount = count;
  m_changed = true;
}

void StatusWindow::Refresh() {
  if (!m_changed) return;
  m_changed = false;
  const auto show = [](QLineEdit* field, const QString& text) {
    if (field->text() != text) field->setText(text);
  };
  show(m_fileSize, m_lastFileSize);
  if (m_lastWavPos >= 0) show(m_wavPos, QString::number(m_lastWavPos));
  if (m_byteSeen) {
    show(m_byteIndex, QString::number(m_lastByteIndex));
    show(m_byteValue, QString::number(m_lastByte, 16).toUpper());
  }
  if (m_recordSeen) {
    show(m_recordNumber, QString::number(m_lastRecordNumber));
    show(m_recordCount, QString::number(m_lastRecordCount));
  }
}

void StatusWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  if (event->spontaneous()) emit Closed();
}

}  // namespace tavlin
