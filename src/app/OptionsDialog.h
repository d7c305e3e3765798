#pragma once
// The "Tavlin - Options" dialog: the listing's "Show Records." option and the
// command that empties the Debug workbench's capture. Nothing changes before
// OK: "Clear Debugger" and "Defaults" say what OK will do, and Cancel, Escape
// and the close box leave the option and the capture as they were.

#include <QDialog>

class QCheckBox;
class QPushButton;

namespace tavlin {

class Host;
struct Session;

class OptionsDialog : public QDialog {
  Q_OBJECT

 public:
  OptionsDialog(Session& session, Host& host, QWidget* parent = nullptr);

  // Runs the dialog modally over `parent` until OK, Cancel or Escape.
  // True when it was closed with OK.
  static bool Run(Session& session, Host& host, QWidget* parent);

  QCheckBox* ShowRecordsBox() const { return m_showRecords; }
  QPushButton* ClearDebuggerButton() const { return m_clearDebugger; }
  QPushButton* DefaultsButton() const { return m_defaults; }
  QPushButton* CancelButton() const { return m_cancel; }
  QPushButton* OkButton() const { return m_ok; }
  // "Clear Debugger" was pressed: OK empties the capture.
  bool ClearPending() const { return m_clearPending; }

 private:
  void ClearDebugger();
  void RestoreDefaults();
  void Confirm();

  Session& m_session;
  Host& m_host;
  QCheckBox* m_showRecords;
  QPushButton* m_clearDebugger;
  QPushButton* m_defaults;
  QPushButton* m_cancel;
  QPushButton* m_ok;
  bool m_clearPending = false;
};

}  // namespace tavlin
