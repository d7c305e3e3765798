#pragma once
// The "Tavlin - Status" window beside the main window during a run: the WAV's
// size and read position, and the byte and record the tape layer is at.

#include <QWidget>
#include <cstdint>

class QLineEdit;

namespace tavlin {

class StatusWindow : public QWidget {
  Q_OBJECT

 public:
  // Placed with its left edge 174 pixels left of `mainWindow`'s, tops level.
  explicit StatusWindow(QWidget* mainWindow = nullptr);

  void SetFileSize(const QString& text);
  void SetWavPos(int64_t offset);
  // The byte just completed: its index in decimal, its value in hex.
  void SetByte(int32_t index, int value);
  void SetRecord(int number, int count);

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
};

}  // namespace tavlin
