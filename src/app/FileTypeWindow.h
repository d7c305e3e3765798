#pragma once
// "Tavlin - File Type?": asks whether Save As writes a FIAD file or a WAV
// recording. "OK" answers; Escape and the close box cancel the Save As.

#include <QDialog>

#include "Dialogs.h"

class QRadioButton;
class QPushButton;

namespace tavlin {

class FileTypeWindow : public QDialog {
  Q_OBJECT

 public:
  explicit FileTypeWindow(QWidget* parent = nullptr);

  FileTypeChoice Choice() const;
  QRadioButton* FiadButton() const { return m_fiad; }
  QRadioButton* WavButton() const { return m_wav; }
  QPushButton* OkButton() const { return m_ok; }

 private:
  QRadioButton* m_fiad;
  QRadioButton* m_wav;
  QPushButton* m_ok;
};

}  // namespace tavlin
