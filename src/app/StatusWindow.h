#pragma once
// The "Tavlin - Status" window beside the main window during a run: the WAV's
// size and read position, and the byte and record the tape layer is at. It
// stays open with the last values after the run until the user closes it, and
// it widens with its fields.

#include <QWidget>
#include <cstdint>

class QLineEdit;

namespace tavlin {

class StatusWindow : public QWidget {
  Q_OBJECT

 public:
  // Placed with its left edge 174 pixels (at the design font; the fit scales
  // them with the window) left of `mainWindow`'s, tops level.
  explicit StatusWindow(QWidget* mainWindow = nullptr);

 signals:
  // The user closed the window.
  void Closed();

 public:
  // The tape layer reports every byte, and a changed text field costs a
  // layout and a repaint: the values are noted here and written into the
  // fields by Refresh, which the host calls once per screen frame.
  void SetFileSize(const QString& text);
  void SetWavPos(int64_t offset);
  // The byte just completed: its index in decimal, its value in hex.
  void SetByte(int32_t index, int value);
  void SetRecord(int number, int count);
  void Refresh();

  QLineEdit* FileSizeField() const { return m_fileSize; }
  QLineEdit* WavPosField() const { return m_wavPos; }
  QLineEdit* ByteIndexField() const { return m_byteIndex; }
  QLineEdit* ByteValueField() const { return m_byteValue; }
  QLineEdit* RecordNumberField() const { return m_recordNumber; }
  QLineEdit* RecordCountField() const { return m_recordCount; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QLineEdit* m_fileSize;
  QLineEdit* m_wavPos;
  QLineEdit* m_byteIndex;
  QLineEdit* m_byteValue;
  QLineEdit* m_recordNumber;
  QLineEdit* m_recordCount;

  bool m_changed = false;
  QString m_lastFileSize;
  int64_t m_lastWavPos = -1;  // -1: none yet, the field stays empty
  bool m_byteSeen = false;
  int32_t m_lastByteIndex = 0;
  int m_lastByte = 0;
  bool m_recordSeen = false;
  int m_lastRecordNumber = 0;
  int m_lastRecordCount = 0;
};

}  // namespace tavlin
