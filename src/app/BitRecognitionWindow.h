#pragma once
// The "Tavlin - Debug - Bit Recognition" window: the waveform around one bit
// of a captured record, with the buttons that set, recognise and step through
// its bits and move a misplaced bit boundary. Everything it does is a core
// action on the session; the window only shows the view image and the texts.

#include <QDialog>
#include <QWidget>

#include "debug/RecordRepair.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace tavlin {

class Host;
class Preferences;
class WavReader;
struct Session;

// Shows the session's bit view image as it stands.
class BitViewWidget : public QWidget {
 public:
  BitViewWidget(const Session& session, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const Session& m_session;
};

class BitRecognitionWindow : public QDialog {
  Q_OBJECT

 public:
  // The bit positions and the view must already be made (OpenBitRecognition);
  // `wav` is the open recording and must outlive the window.
  BitRecognitionWindow(Session& session, WavReader& wav, QWidget* parent = nullptr);

  QScrollBar* BitSlider() const { return m_slider; }
  QPushButton* Bit0UpButton() const { return m_bit0Up; }
  QPushButton* Bit0DownButton() const { return m_bit0Down; }
  QPushButton* Bit1UpDownButton() const { return m_bit1UpDown; }
  QPushButton* Bit1DownUpButton() const { return m_bit1DownUp; }
  QPushButton* ScanButton() const { return m_scan; }
  QCheckBox* AllBox() const { return m_all; }
  QPushButton* ScanStepButton() const { return m_scanStep; }
  QPushButton* MoveLeftButton() const { return m_moveLeft; }
  QPushButton* MoveRightButton() const { return m_moveRight; }
  QCheckBox* FindEndBox() const { return m_findEnd; }
  QPushButton* PreviousByteButton() const { return m_previousByte; }
  QPushButton* NextByteButton() const { return m_nextByte; }
  QPushButton* NextInconsistentButton() const { return m_nextInconsistent; }
  QLabel* PositionText() const { return m_position; }
  QLabel* CopiesText() const { return m_copies; }
  QPushButton* DoneButton() const { return m_done; }
  BitViewWidget* View() const { return m_view; }

 private:
  // After every action: the slider follows the current bit, the texts and the
  // picture are shown again.
  void Show();
  void SliderMoved(int position);
  void ScanClicked();

  Session& m_session;
  RepairBench m_bench;
  WavReader& m_wav;

  BitViewWidget* m_view;
  QScrollBar* m_slider;
  QPushButton* m_bit0Up;
  QPushButton* m_bit0Down;
  QPushButton* m_bit1UpDown;
  QPushButton* m_bit1DownUp;
  QPushButton* m_scan;
  QCheckBox* m_all;
  QPushButton* m_scanStep;
  QPushButton* m_moveLeft;
  QPushButton* m_moveRight;
  QCheckBox* m_findEnd;
  QPushButton* m_previousByte;
  QPushButton* m_nextByte;
  QPushButton* m_nextInconsistent;
  QLabel* m_position;
  QLabel* m_copies;
  QPushButton* m_done;
};

// Opens the bit recognition window on `record` (1..256) of the capture: the
// record becomes Unknown, the loaded recording is walked from its copy A, and
// the window runs until "Done" or its close box. When the recording cannot be
// opened the host shows "Error accessing file." and no window opens.
// With `preferences` the window opens at the size and place it last had.
void RunBitRecognition(Session& session, Host& host, int record, QWidget* parent = nullptr,
                       Preferences* preferences = nullptr);

}  // namespace tavlin
