#pragma once
// The "Tavlin - Tape Map" window opened after Recover (and again from View >
// Tape Map): the timeline of what Recover found, with its zoom and scroll,
// the names of the colours, and where a clicked record lies on the tape, so
// that a bad stretch can be recorded again.

#include <QDialog>

#include "recover/RecoverTypes.h"

class QLabel;
class QPushButton;
class QScrollBar;

namespace tavlin {

class Preferences;
class TapeTimelineView;

class TapeMapWindow : public QDialog {
  Q_OBJECT

 public:
  // With `preferences` it opens at the size and place it last had.
  explicit TapeMapWindow(QWidget* parent = nullptr, Preferences* preferences = nullptr);

  // Shows what a Recover found on the recording named `fileName`.
  void Show(const RecoveredTape& tape, const QString& fileName);
  // What a click on a record tells: the record and where it lies.
  void ShowRecord(int file, int record);

  QLabel* InfoLabel() const { return m_info; }
  QLabel* SummaryLabel() const { return m_summary; }
  TapeTimelineView* Timeline() const { return m_timeline; }
  QScrollBar* ScrollBar() const { return m_scroll; }
  QPushButton* ZoomInButton() const { return m_zoomIn; }
  QPushButton* ZoomOutButton() const { return m_zoomOut; }
  QPushButton* WholeButton() const { return m_whole; }

 private:
  // The scroll bar follows the view's stretch.
  void FollowView();

  RecoveredTape m_tape;
  TapeTimelineView* m_timeline;
  QScrollBar* m_scroll;
  QPushButton* m_zoomIn;
  QPushButton* m_zoomOut;
  QPushButton* m_whole;
  QLabel* m_summary;
  QLabel* m_info;
};

}  // namespace tavlin
