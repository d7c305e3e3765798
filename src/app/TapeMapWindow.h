#pragma once
// The "Tavlin - Tape Map" window opened after Recover: a row per file and a
// cell per record, coloured by how the record was read, and the tape's speed
// and level along its length. The core draws the picture; the window copies
// it, names the colours, and says where a clicked record lies on the tape so
// that a bad stretch can be recorded again.

#include <QDialog>

#include "recover/RecoverTypes.h"
#include "recover/TapeMapPicture.h"

class QLabel;

namespace tavlin {

class TapeMapView;

class TapeMapWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TapeMapWindow(QWidget* parent = nullptr);

  // Shows what a Recover found on the recording named `fileName`.
  void Show(const RecoveredTape& tape, const QString& fileName);
  // What a click at (x, y) of the picture tells: the record and where it lies.
  void ClickAt(int x, int y);

  QLabel* InfoLabel() const { return m_info; }
  const TapeMapImage& Picture() const { return m_picture; }
  TapeMapView* View() const { return m_view; }

 private:
  RecoveredTape m_tape;
  TapeMapImage m_picture;
  TapeMapView* m_view;
  QLabel* m_summary;
  QLabel* m_info;
};

}  // namespace tavlin
