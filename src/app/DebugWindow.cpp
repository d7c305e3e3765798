// The Debug window: list, locks, record count, export and import, and the way
// into the bit recognition window.
#include "DebugWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "BitRecognitionWindow.h"
#include "DesignLayout.h"
#include "Dialogs.h"
#include "FontFit.h"
#include "Preferences.h"
#include "WindowPlacement.h"
#include "debug/DebugData.h"
#include "session/Session.h"
#include "tape/TapeLayout.h"

namespace tavlin {

namespace {

constexpr int kMaxRecordCount = 256;

QString StateText(RecordState state) {
  switch (state) {
    case RecordState::Ok:
      return QStringLiteral("OK");
    case RecordState::Unknown:
      return QStringLiteral("Unknown");
    default:
      return QStringLiteral("BAD");
  }
}

QLabel* SunkenCount(QWidget* parent, int x) {
  auto* label = new QLabel(parent);
  label->setGeometry(x, 30, 35, 20);
  label->setAlignment(Qt::AlignCenter);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  return label;
}

QPushButton* Button(QWidget* parent, const char* text, int y, int height, const char* tip) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setGeometry(310, y, 65, height);
  button->setToolTip(QString::fromLatin1(tip));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

DebugWindow::DebugWindow(Session& session, Host& host, Dialogs& dialogs, bool conversionRunning,
                         QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      m_session(session),
      m_host(host),
      m_dialogs(dialogs),
      m_conversionRunning(conversionRunning) {
  setWindowTitle(QStringLiteral("Tavlin - Debug"));
  setFixedSize(384, 390);
  setWindowModality(Qt::ApplicationModal);

  m_list = new QTreeWidget(this);
  m_list->setGeometry(10, 60, 290, 320);
  m_list->setColumnCount(4);
  m_list->setHeaderLabels({QStringLiteral("Lock"), QStringLiteral("Checksum"),
                           QStringLiteral("Record"), QStringLiteral("File Pos")});
  const int widths[] = {67, 70, 56, 76};
  for (int column = 0; column < 4; ++column) m_list->setColumnWidth(column, widths[column]);
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The selected row stays marked while another control has the focus.
  QPalette palette = m_list->palette();
  palette.setColor(QPalette::Inactive, QPalette::Highlight,
                   palette.color(QPalette::Active, QPalette::Highlight));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   palette.color(QPalette::Active, QPalette::HighlightedText));
  m_list->setPalette(palette);

  m_list->setToolTip(
      QStringLiteral("The records gathered so far: tick Lock to keep a good one for later scans."));
  m_firstCount = SunkenCount(this, 130);
  m_firstCount->setToolTip(QStringLiteral("The record count as the file's first header sent it."));
  m_secondCount = SunkenCount(this, 180);
  m_secondCount->setToolTip(
      QStringLiteral("The record count as the file's second header sent it."));

  m_countField = new QSpinBox(this);
  m_countField->setGeometry(10, 30, 50, 20);
  m_countField->setRange(1, kMaxRecordCount);
  m_countField->setToolTip(QStringLiteral("Manually change number of records in this file."));

  auto* label = new QLabel(QStringLiteral("Number of Records"), this);
  label->setGeometry(10, 10, 100, 20);
  label = new QLabel(QStringLiteral("Records detected"), this);
  label->setGeometry(130, 10, 100, 20);

  m_export = Button(this, "&Export", 100, 20, "Export Debug Records.");
  m_import = Button(this, "&Import", 130, 20, "Import Debug Records.");
  m_autoLock = Button(this, "&Auto Lock", 200, 30, "Auto lock all good records.");
  m_debugRec = Button(this, "Debug &Rec", 240, 20, "Advanced manual Debug on selected record.");
  m_ok = Button(this, "&OK", 310, 30,
                "Store Debugging Information for Accumulation with later scans.");
  m_store = Button(this, "&Store FIAD", 350, 30, "Store current FIAD state accumulated so far.");

  // Opening.
  if (m_conversionRunning) {
    m_export->setEnabled(false);
    m_import->setEnabled(false);
    m_debugRec->setEnabled(false);
  }
  FillList();
  m_firstCount->setText(QString::number(m_session.m_tape.m_byteStream[2]));
  m_secondCount->setText(QString::number(m_session.m_tape.m_byteStream[3]));
  // An empty capture shows 0, below the field's range, until the user picks
  // a count; closing untouched keeps the capture empty.
  const int count = m_session.m_capture.m_capturedCount;
  if (count < 1) m_countField->setMinimum(0);
  m_countField->setValue(count);
  m_storeRequested = false;
  // The header's record counts are bytes.
  for (QLabel* header : {m_firstCount, m_secondCount}) {
    ReserveTextRoom(header, {QString::number(kMaxTapeRecords)});
  }

  connect(m_export, &QPushButton::clicked, this, &DebugWindow::ExportClicked);
  connect(m_import, &QPushButton::clicked, this, &DebugWindow::ImportClicked);
  connect(m_autoLock, &QPushButton::clicked, this, &DebugWindow::AutoLockClicked);
  connect(m_countField, &QSpinBox::valueChanged, this, &DebugWindow::CountChanged);
  connect(m_debugRec, &QPushButton::clicked, this, &DebugWindow::DebugRecClicked);
  connect(m_list, &QTreeWidget::itemSelectionChanged, this, &DebugWindow::UpdateDebugRec);
  connect(m_list, &QTreeWidget::itemChanged, this, &DebugWindow::UpdateDebugRec);
  connect(m_ok, &QPushButton::clicked, this, [this] { Finish(false); });
  connect(m_store, &QPushButton::clicked, this, [this] { Finish(true); });
  FitToFont(this);
  MakeResizable(this, {{m_list, kGrows},
                       {m_export, kKeepsRight},
                       {m_import, kKeepsRight},
                       {m_autoLock, kKeepsRight},
                       {m_debugRec, kKeepsRight},
                       {m_ok, kKeepsCorner},
                       {m_store, kKeepsCorner}});

  if (QWidget* over = QApplication::activeWindow()) {
    move(over->geometry().center() - rect().center());
  } else {
    move(100, 100);
  }
  RememberPlacement(this, nullptr, QStringLiteral("debug"));
}

void DebugWindow::SetPreferences(Preferences* preferences) {
  m_preferences = preferences;
  RememberPlacement(this, preferences, QStringLiteral("debug"));
}

bool DebugWindow::Run() {
  exec();
  return m_storeRequested;
}

void DebugWindow::FillList() {
  const QSignalBlocker blocker(m_list);
  m_list->clear();
  const DebugCapture& capture = m_session.m_capture;
  const int count = std::min<int>(capture.m_capturedCount, kMaxRecordCount);
  for (int r = 1; r <= count; ++r) {
    auto* item = new QTreeWidgetItem(m_list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setText(0, QStringLiteral(" Lock"));
    item->setCheckState(0, capture.m_recordLocked[r] == 1 ? Qt::Checked : Qt::Unchecked);
    item->setText(1, StateText(capture.m_recordState[r]));
    item->setText(2, QString::number(r));
    item->setText(3, QString::number(capture.m_copyAFilePos[r]));
  }
}

// The folder a chooser of this window starts in, and noting the one chosen.
std::string DebugWindow::StartFolder(FolderUse use) const {
  if (m_preferences == nullptr) return {};
  const QString folder = m_preferences->Folder(use);
  return folder.isEmpty() ? std::string() : FromQtPath(folder + QLatin1Char('/'));
}

void DebugWindow::NoteFolder(FolderUse use, const std::string& path) {
  if (m_preferences != nullptr && !path.empty()) m_preferences->RememberFile(use, ToQtPath(path));
}

void DebugWindow::ExportClicked() {
  const std::string path =
      m_dialogs.SaveFile(std::string(kExportDebugTitle), StartFolder(FolderUse::Export),
                         std::string(kDebugDataFilter), 1);
  NoteFolder(FolderUse::Export, path);
  if (!path.empty()) {
    if (const Outcome outcome = ExportDebugData(m_session.m_capture, m_session.m_tape, path);
        !outcome) {
      m_dialogs.Message("Tavlin - Debug", outcome.Message());
    }
  }
  UpdateDebugRec();
}

void DebugWindow::ImportClicked() {
  const std::string path =
      m_dialogs.OpenFile(std::string(kImportDebugTitle), StartFolder(FolderUse::Import),
                         std::string(kDebugDataFilter), 1);
  NoteFolder(FolderUse::Import, path);
  // The list keeps showing the states it had; they show once it is rebuilt.
  if (!path.empty()) {
    if (const Outcome outcome = ImportDebugData(m_session.m_capture, path); !outcome) {
      m_dialogs.Message("Tavlin - Debug", outcome.Message());
    }
  }
  UpdateDebugRec();
}

void DebugWindow::AutoLockClicked() {
  {
    const QSignalBlocker blocker(m_list);
    const DebugCapture& capture = m_session.m_capture;
    for (int row = 0; row < m_list->topLevelItemCount(); ++row) {
      if (capture.m_recordState[row + 1] == RecordState::Bad) continue;
      QTreeWidgetItem* item = m_list->topLevelItem(row);
      item->setCheckState(0, Qt::Checked);
      item->setSelected(false);
    }
  }
  UpdateDebugRec();
}

void DebugWindow::CountChanged(int value) {
  if (value >= 1) m_countField->setMinimum(1);
  // The new list takes its ticks from the stored locks: ticks changed in this
  // window before the change of count are not carried over.
  m_session.m_capture.m_capturedCount = static_cast<int16_t>(value);
  FillList();
  UpdateDebugRec();
}

int DebugWindow::RecordToDebug() const {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  if (selected.isEmpty()) return 0;
  QTreeWidgetItem* item = selected.front();
  if (item->checkState(0) != Qt::Unchecked) return 0;
  return m_list->indexOfTopLevelItem(item) + 1;
}

void DebugWindow::UpdateDebugRec() {
  if (m_list->topLevelItemCount() == 0) return;
  m_debugRec->setEnabled(!m_conversionRunning && RecordToDebug() > 0);
}

void DebugWindow::DebugRecClicked() {
  UpdateDebugRec();
  if (m_conversionRunning) return;
  // The list is not refreshed afterwards: it shows the state it had.
  if (const int record = RecordToDebug(); record > 0) {
    RunBitRecognition(m_session, m_host, record, this, m_preferences);
  }
}

void DebugWindow::Finish(bool storeRequested) {
  if (m_finished) return;
  m_finished = true;
  m_storeRequested = storeRequested;
  DebugCapture& capture = m_session.m_capture;
  const int rows = std::min<int>(m_list->topLevelItemCount(), kMaxRecordCount);
  for (int r = 1; r <= rows; ++r) {
    capture.m_recordLocked[r] = m_list->topLevelItem(r - 1)->checkState(0) == Qt::Checked ? 1 : 0;
  }
  capture.m_capturedCount = static_cast<int16_t>(m_countField->value());
  done(storeRequested ? QDialog::Accepted : QDialog::Rejected);
}

void DebugWindow::reject() {
  Finish(false);
}

void DebugWindow::closeEvent(QCloseEvent* event) {
  Finish(m_storeRequested);
  event->accept();
}

bool ShowDebugWindow(Session& session, Host& host, Dialogs& dialogs, bool conversionRunning,
                     QWidget* parent, Preferences* preferences) {
  DebugWindow window(session, host, dialogs, conversionRunning, parent);
  window.SetPreferences(preferences);
  return window.Run();
}

}  // namespace tavlin
