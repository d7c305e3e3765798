#pragma once
// "Tavlin - File Type?": asks whether Save As writes a FIAD file or a WAV
// recording. It has no close box and closes only with "OK".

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

 public slots:
  // Escape and the window manager's close do nothing: only "OK" answers.
  void reject() override {}

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QRadioButton* m_fiad;
  QRadioButton* m_wav;
  QPushButton* m_ok;
};

}  // namespace tavlin
