// The main window and its command handlers.
#include "MainWindow.h"

#include <algorithm>
#include <filesystem>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUndoCommand>
#include <QUndoStack>
#include <QUrl>

#include "ArchiveMenu.h"
#include "DataFolders.h"
#include "DesignLayout.h"
#include "Dialogs.h"
#include "FontFit.h"
#include "ListingWindow.h"
#include "OptionsDialog.h"
#include "Pictures.h"
#include "ProgramIdentity.h"
#include "QtHost.h"
#include "TapeMapWindow.h"
#include "TavlinVersion.h"
#include "TimeText.h"
#include "TuningDialog.h"
#include "WindowPlacement.h"
#include "decode/TapeSignal.h"
#include "device/PulseSound.h"
#include "disk/DiskFile.h"
#include "fiad/FiadFile.h"
#include "fiad/FiadList.h"
#include "formats/Formats.h"
#include "session/CaptureCommand.h"
#include "session/Conversion.h"
#include "session/OpenCommand.h"
#include "session/ProgramText.h"
#include "session/RecoverCommand.h"
#include "session/SaveAll.h"
#include "session/Session.h"
#include "synth/SaveWav.h"
#include "tapefile/TapeWriter.h"

namespace tavlin {

namespace {

constexpr char kHelpDocument[] = "TavlinHelp.html";
// Save As of several FIADs onto one tape: its question and its progress window.
constexpr char kSaveTapeTitle[] = "Tavlin - Save As Tape";
constexpr char kSavingTapeTitle[] = "Saving Tape";
constexpr char kReadme[] = "readme.txt";
// Where an installed copy keeps its guide and readme.txt.
constexpr char kInstalledDataFolder[] = "/usr/share/tavlin";

std::vector<std::string> Names(const FiadList& list) {
  std::vector<std::string> names;
  for (const std::string& item : list.m_items) names.push_back(TrimRight(item));
  return names;
}

QPushButton* PictureButton(QWidget* parent, const QPixmap& picture, const QString& tip,
                           const QRect& where) {
  auto* button = new QPushButton(parent);
  button->setIcon(CrispIcon(picture));
  button->setIconSize(picture.size());
  button->setToolTip(tip);
  button->setGeometry(where);
  return button;
}

// A step of Edit > Undo: the two directions of a Delete or a Rename.
class FiadEditCommand : public QUndoCommand {
 public:
  FiadEditCommand(const QString& text, std::function<void()> redo, std::function<void()> undo)
      : QUndoCommand(text), m_redo(std::move(redo)), m_undo(std::move(undo)) {}
  void redo() override { m_redo(); }
  void undo() override { m_undo(); }

 private:
  std::function<void()> m_redo;
  std::function<void()> m_undo;
};

// The names of the list that `before` did not hold, oldest first (the order
// they were stored in).
std::vector<std::string> NewNames(const FiadList& list, const std::vector<std::string>& before) {
  std::vector<std::string> added;
  for (auto it = list.m_items.rbegin(); it != list.m_items.rend(); ++it) {
    const std::string name = TrimRight(*it);
    if (std::find(before.begin(), before.end(), name) == before.end()) added.push_back(name);
  }
  return added;
}

// "A, B and C" of names.
std::string NameList(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

bool IsProgramText(const std::string& path) {
  const QString suffix = QFileInfo(ToQtPath(path)).suffix().toLower();
  return suffix == QStringLiteral("txt") || suffix == QStringLiteral("bas");
}

QGroupBox* Frame(QWidget* parent, const QString& title, const QRect& where) {
  auto* frame = new QGroupBox(title, parent);
  frame->setGeometry(where);
  frame->lower();  // behind the controls it surrounds
  return frame;
}

}  // namespace

MainWindow::MainWindow(Session& session, Dialogs& dialogs, Preferences& preferences,
                       QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint),
      m_session(session),
      m_dialogs(dialogs),
      m_preferences(preferences),
      m_host(std::make_unique<QtHost>(session, *this, dialogs)),
      m_pictures(LoadMainPictures()) {
  setWindowTitle(QStringLiteral("Tavlin 0.97b"));
  m_preferences.LoadInto(m_session);
  m_dataFolders = DataFolders();
  m_undo = new QUndoStack(this);
  setAcceptDrops(true);
  BuildMenus();
  BuildControls();

  // The client area below the menu bar was drawn 345 x 340 for an 8 pt font
  // and grows with the font: that is the window's first size and its least.
  // Wider and taller, the two frames at the top share the width, the list
  // takes a quarter of the new height and the converter's log the rest.
  setWindowIcon(ProgramIcon());
  setFixedSize(kClientWidth, kClientHeight + menuBar()->sizeHint().height());
  FitToFont(this);
  m_plainClientHeight = m_client->height();
  constexpr double kList = 0.25;  // the list's share of the new height
  constexpr double kLeft = 0.3;   // the recording's frame's share of the new width
  m_layout = MakeResizable(this, {{m_wavFrame, {0, 0, kLeft, 0}},
                                  {m_wavName, {0, 0, kLeft, 0}},
                                  {m_fiadFrame, {kLeft, 0, 1, kList}},
                                  {m_fiadList, {kLeft, 0, 1, kList}},
                                  {m_save, kKeepsRight},
                                  {m_delete, kKeepsRight},
                                  {m_rename, kKeepsRight},
                                  {m_view, kKeepsRight},
                                  {m_converterFrame, {0, kList, 1, 1}},
                                  {m_start, {0, kList, 0, kList}},
                                  {m_debugBox, {0, kList, 0, kList}},
                                  {m_statusBox, {0, kList, 0, kList}},
                                  {m_monitorBox, {0, kList, 0, kList}},
                                  {m_logBox, {0, kList, 1, 1}},
                                  {m_clear, kKeepsBottom},
                                  {m_progress, kWidensAtBottom},
                                  {m_hint, kWidensAtBottom}});
  move(303, 130);
  RememberPlacement(this, &m_preferences, QStringLiteral("main"));

  // No WAV is loaded yet: Start waits for Open.
  m_start->setEnabled(false);
  m_debugBox->setEnabled(true);
  m_tuningAction->setEnabled(true);
  m_debugAction->setEnabled(true);
  m_optionsAction->setEnabled(true);
  m_start->setChecked(false);
  ApplyEnablingRules();
}

MainWindow::~MainWindow() = default;

QtHost& MainWindow::GetHost() {
  return *m_host;
}

void MainWindow::BuildMenus() {
  // Alt+letter opens a menu; the commands used most have their usual keys.
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  m_openAction = file->addAction(QStringLiteral("&Open"));
  m_openAction->setShortcut(QKeySequence::Open);
  m_openAction->setToolTip(
      QStringLiteral("Open recordings, FIADs, disk images or program texts; several recordings "
                     "are read one after another as a box of tapes."));
  m_recentMenu = file->addMenu(QStringLiteral("Open &Recent"));
  m_recentMenu->setToolTipsVisible(true);
  m_importTextAction = file->addAction(QStringLiteral("&Import BASIC Text…"));
  m_importTextAction->setToolTip(
      QStringLiteral("Tokenise a TI BASIC or Extended BASIC program text into a FIAD."));
  m_saveAsAction = file->addAction(QStringLiteral("Save &As"));
  m_saveAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  file->addSeparator();
  m_saveAllAction = file->addAction(QStringLiteral("Save A&ll"));
  m_saveAllAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  m_saveToDiskAction = file->addAction(QStringLiteral("Save to &Disk Image..."));
  m_archiveMenu = new ArchiveMenu(file, nullptr, m_dialogs, *m_host);
  file->addSeparator();
  m_exitAction = file->addAction(QStringLiteral("E&xit"));
  m_exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

  // Undo and Redo of the table's Delete and Rename.
  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  m_undoAction = m_undo->createUndoAction(this, QStringLiteral("&Undo"));
  m_undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  m_redoAction = m_undo->createRedoAction(this, QStringLiteral("&Redo"));
  m_redoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
  edit->addAction(m_undoAction);
  edit->addAction(m_redoAction);

  QMenu* project = menuBar()->addMenu(QStringLiteral("&Project"));
  m_tuningAction = project->addAction(QStringLiteral("&Tuning"));
  m_debugAction = project->addAction(QStringLiteral("&Debug"));
  m_recoverAction = project->addAction(QStringLiteral("&Recover"));
  m_recoverAction->setToolTip(
      QStringLiteral("Read the recording with the decoder for worn and noisy tapes."));
  m_recoverMoreAction = project->addAction(QStringLiteral("Recover with &Another Take..."));
  m_recoverMoreAction->setToolTip(
      QStringLiteral("Read another recording of the same tape together with the last Recover's: "
                     "each record decided from all of them."));
  m_recoverMoreAction->setEnabled(false);
  m_queueWithStartAction = project->addAction(QStringLiteral("Read &Queue with Start"));
  m_queueWithStartAction->setCheckable(true);
  m_queueWithStartAction->setToolTip(
      QStringLiteral("Several recordings opened at once are read by Start instead of Recover."));
  // The sound card: a tape recorded and read live, FIADs played into the TI.
  project->addSeparator();
  m_captureAction = project->addAction(QStringLiteral("&Capture..."));
  m_playAction = project->addAction(QStringLiteral("&Play..."));
  project->addSeparator();
  m_optionsAction = project->addAction(QStringLiteral("&Options"));

  // What the last Recover found, without reading the recording again.
  QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
  m_tapeMapAction = view->addAction(QStringLiteral("Tape &Map"));
  m_tapeMapAction->setToolTip(QStringLiteral("Show the tape map of the last Recover again."));
  m_tapeMapAction->setEnabled(false);
  connect(m_tapeMapAction, &QAction::triggered, this, [this] {
    if (!m_tapeMap) return;
    m_tapeMap->show();
    m_tapeMap->raise();
    m_tapeMap->activateWindow();
  });

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  m_helpAction = help->addAction(QStringLiteral("&Help"));
  m_helpAction->setShortcut(QKeySequence::HelpContents);
  m_aboutAction = help->addAction(QStringLiteral("&About"));

  Route(m_openAction, &QAction::triggered, &MainWindow::OnOpen);
  Route(m_importTextAction, &QAction::triggered, &MainWindow::OnImportText);
  Route(m_saveAsAction, &QAction::triggered, &MainWindow::OnSaveAs);
  Route(m_saveAllAction, &QAction::triggered, &MainWindow::OnSaveAll);
  Route(m_saveToDiskAction, &QAction::triggered, &MainWindow::OnSaveToDisk);
  Route(m_tuningAction, &QAction::triggered, &MainWindow::OnTuning);
  Route(m_debugAction, &QAction::triggered, &MainWindow::OnDebug);
  Route(m_recoverAction, &QAction::triggered, &MainWindow::OnRecover);
  Route(m_recoverMoreAction, &QAction::triggered, &MainWindow::OnRecoverAnotherTake);
  Route(m_captureAction, &QAction::triggered, &MainWindow::OnCapture);
  Route(m_playAction, &QAction::triggered, &MainWindow::OnPlay);
  Route(m_optionsAction, &QAction::triggered, &MainWindow::OnOptions);
  Route(m_helpAction, &QAction::triggered, &MainWindow::OnHelp);
  Route(m_aboutAction, &QAction::triggered, &MainWindow::OnAbout);
  connect(m_exitAction, &QAction::triggered, this, [this] {
    if (!m_running) close();
  });
  for (QAction* action :
       {m_openAction, m_saveAsAction, m_saveAllAction, m_exitAction, m_helpAction}) {
    action->setShortcutContext(Qt::ApplicationShortcut);
  }
  // Undo and Redo act on the main window's table, not in the other windows'
  // text fields.
  for (QAction* action : {m_undoAction, m_redoAction}) {
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
  }
  RebuildRecentMenu();
}

void MainWindow::RebuildRecentMenu() {
  m_recentMenu->clear();
  const QStringList files = m_preferences.RecentFiles();
  for (int i = 0; i < files.size(); ++i) {
    const QString& file = files[i];
    // Alt+1 ... Alt+9, Alt+0 pick an entry.
    const QString label =
        QStringLiteral("&%1 %2").arg((i + 1) % 10).arg(QFileInfo(file).fileName());
    QAction* action = m_recentMenu->addAction(label);
    action->setToolTip(QDir::toNativeSeparators(file));
    connect(action, &QAction::triggered, this, [this, file] {
      if (m_running || m_working || m_capturing) return;
      m_preferences.RememberFile(FolderUse::Open, file);
      OpenPaths({FromQtPath(file)});
      AfterEvent();
    });
  }
  if (files.isEmpty()) {
    m_recentMenu->addAction(QStringLiteral("(none)"))->setEnabled(false);
    return;
  }
  m_recentMenu->addSeparator();
  connect(m_recentMenu->addAction(QStringLiteral("&Clear List")), &QAction::triggered, this,
          [this] {
            m_preferences.ClearRecentFiles();
            RebuildRecentMenu();
          });
}

void MainWindow::BuildControls() {
  m_client = new QWidget(this);
  m_client->setFixedSize(kClientWidth, kClientHeight);
  setCentralWidget(m_client);

  // In creation order; positions are client-area pixels.
  m_wavName = new QLineEdit(m_client);
  m_wavName->setReadOnly(true);
  m_wavName->setGeometry(20, 45, 115, 20);
  m_wavName->setToolTip(QStringLiteral("The recording Start and Recover read (File > Open)."));
  m_nameLabel = new QLabel(QStringLiteral("Name"), m_client);
  m_nameLabel->setGeometry(25, 30, 40, 15);
  m_nameLabel->setToolTip(m_wavName->toolTip());
  m_wavFrame = Frame(m_client, QStringLiteral("Current Wav File"), QRect(10, 5, 135, 95));

  m_start = new QPushButton(QStringLiteral("&Start"), m_client);
  m_start->setCheckable(true);
  m_start->setGeometry(25, 148, 85, 25);
  m_start->setToolTip(
      QStringLiteral("Read the recording and store every file on it as a FIAD (F5); Stop ends "
                     "the run."));
  m_debugBox = new QCheckBox(QStringLiteral("De&bug"), m_client);
  m_debugBox->setGeometry(25, 183, 50, 20);
  m_debugBox->setToolTip(QStringLiteral("Gather records for Debug during conversion."));
  m_converterFrame =
      Frame(m_client, QStringLiteral("Wav to FIAD Converter"), QRect(10, 125, 325, 190));
  m_statusBox = new QCheckBox(QStringLiteral("S&tatus"), m_client);
  m_statusBox->setGeometry(25, 223, 50, 20);
  m_statusBox->setToolTip(
      QStringLiteral("Show the recording's position and the byte and record read during a run."));
  m_monitorBox = new QCheckBox(QStringLiteral("&Monitor"), m_client);
  m_monitorBox->setGeometry(25, 248, 55, 20);
  m_monitorBox->setToolTip(QStringLiteral("Show the signal as the run reads it."));

  m_logBox = new QPlainTextEdit(m_client);
  m_logBox->setReadOnly(true);
  m_logBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_logBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_logBox->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  m_logBox->setGeometry(125, 143, 200, 142);
  m_logBox->setPlainText(QStringLiteral("** READY **"));
  m_logBox->setToolTip(QStringLiteral("What the run found on the recording, record by record."));

  m_progress = new QProgressBar(m_client);
  m_progress->setRange(0, 100);
  m_progress->setValue(0);
  m_progress->setTextVisible(false);
  m_progress->setGeometry(20, 292, 290, 14);
  m_progress->setToolTip(QStringLiteral("How far the run has read the recording."));

  m_clear = PictureButton(m_client, m_pictures.m_clear, QStringLiteral("Clear Display."),
                          QRect(107, 270, 15, 15));
  m_fiadFrame = Frame(m_client, QStringLiteral("Loaded FIADs"), QRect(155, 5, 180, 118));
  m_fiadModel = new FiadTableModel(m_session.m_fiads, m_origins, m_unsaved, m_written, this);
  m_fiadModel->SetRenameHook(
      [this](int row, const QString& name) { return RenameInPlace(row, name).isEmpty(); });
  m_fiadList = new FiadTable(m_fiadModel, m_client);
  m_fiadList->setToolTip(
      QStringLiteral("The FIADs in memory, newest first: Enter views one, Delete removes the "
                     "selected ones, F2 renames one; Shift and Ctrl select several."));
  m_fiadList->setGeometry(163, 24, 105, 91);
  m_save = PictureButton(m_client, m_pictures.m_save,
                         QStringLiteral("Save FIAD as.. (Wav or FIAD)"), QRect(273, 24, 21, 21));
  m_delete = PictureButton(m_client, m_pictures.m_delete, QStringLiteral("Delete FIAD from Memory"),
                           QRect(273, 47, 21, 21));
  m_rename = PictureButton(m_client, m_pictures.m_rename, QStringLiteral("Rename FIAD"),
                           QRect(273, 70, 21, 21));
  m_view = PictureButton(m_client, m_pictures.m_view, QStringLiteral("View FIAD BASIC contents"),
                         QRect(273, 93, 21, 21));

  // Below the converter: what an empty run means, or what a save did. It
  // takes room only while it shows.
  m_hint = new QLabel(m_client);
  m_hint->setWordWrap(true);
  m_hint->setGeometry(20, kClientHeight - 4, 290, 0);
  m_hint->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_hint->hide();

  Route(m_save, &QPushButton::clicked, &MainWindow::OnSaveAs);
  Route(m_delete, &QPushButton::clicked, &MainWindow::OnDelete);
  Route(m_rename, &QPushButton::clicked, &MainWindow::OnRename);
  Route(m_view, &QPushButton::clicked, &MainWindow::OnView);
  // The Clear button skips the Start test and the enabling rules.
  connect(m_clear, &QPushButton::clicked, this, [this] {
    if (!m_running) OnClear();
  });
  // Events without a handler: the Start test or the enabling rules follow.
  connect(m_start, &QPushButton::clicked, this, &MainWindow::AfterEvent);
  connect(m_fiadList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &MainWindow::AfterEvent);

  // Keys: F5 presses Start (and Stop during a run); in the list, Delete
  // deletes the selected FIAD and Enter views it, as a double click does.
  auto* startKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
  connect(startKey, &QShortcut::activated, this, [this] {
    if (m_start->isEnabled()) m_start->click();
  });
  auto* deleteKey = new QShortcut(QKeySequence::Delete, m_fiadList);
  deleteKey->setContext(Qt::WidgetShortcut);
  connect(deleteKey, &QShortcut::activated, this, [this] {
    if (m_delete->isEnabled()) m_delete->click();
  });
  for (const int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    auto* viewKey = new QShortcut(QKeySequence(key), m_fiadList);
    viewKey->setContext(Qt::WidgetShortcut);
    connect(viewKey, &QShortcut::activated, this, [this] {
      if (m_view->isEnabled()) m_view->click();
    });
  }
  connect(m_fiadList, &QAbstractItemView::doubleClicked, this, [this] {
    if (m_view->isEnabled()) m_view->click();
  });
}

template <typename Sender, typename Signal>
void MainWindow::Route(Sender* sender, Signal signal, void (MainWindow::*handler)()) {
  connect(sender, signal, this, [this, handler] {
    // During a run the events are taken and nothing acts on them.
    if (m_running) return;
    (this->*handler)();
    AfterEvent();
  });
}

void MainWindow::AfterEvent() {
  if (m_running) return;
  if (m_start->isChecked()) {
    RunConversionNow();
    return;
  }
  ApplyEnablingRules();
}

int MainWindow::SelectedItem() const {
  const std::vector<int> selected = m_fiadList->SelectedRows();
  if (selected.empty()) return -1;
  const int current = m_fiadList->currentIndex().row();
  if (std::find(selected.begin(), selected.end(), current) != selected.end()) return current;
  return selected.front();
}

std::vector<int> MainWindow::SelectedItems() const {
  std::vector<int> items;
  for (const int row : m_fiadList->SelectedRows()) {
    if (row < static_cast<int>(m_session.m_fiads.m_items.size())) items.push_back(row);
  }
  return items;
}

std::vector<int> MainWindow::SelectedSlots() const {
  std::vector<int> chosenSlots;
  for (const int item : SelectedItems()) {
    const int slot = FindSlotByName(m_session.m_fiads, m_session.m_fiads.m_items[item]);
    if (slot >= 0) chosenSlots.push_back(slot);
  }
  std::sort(chosenSlots.begin(), chosenSlots.end());
  return chosenSlots;
}

// The slot of the selected item, found by the item's text; -1 when nothing is
// selected or no slot has that name. `name` receives the trimmed text.
int MainWindow::SelectedSlot(std::string* name) const {
  const int item = SelectedItem();
  if (item < 0 || item >= static_cast<int>(m_session.m_fiads.m_items.size())) return -1;
  const std::string text = TrimRight(m_session.m_fiads.m_items[item]);
  if (name != nullptr) *name = text;
  return FindSlotByName(m_session.m_fiads, text);
}

void MainWindow::ApplyEnablingRules() {
  const bool selection = SelectedItem() >= 0;
  m_saveAsAction->setEnabled(selection);
  m_save->setEnabled(selection);
  m_delete->setEnabled(selection);
  m_rename->setEnabled(selection);
  m_view->setEnabled(selection);
  m_start->setEnabled(!m_session.m_run.m_wavPath.empty() && !m_capturing);
  m_recoverAction->setEnabled(!m_session.m_run.m_wavPath.empty() && !m_capturing);
  m_recoverMoreAction->setEnabled(!m_lastRecover.empty() && !m_capturing);
}

void MainWindow::RefreshFiadList() {
  const int oldRow = SelectedItem();
  const int oldCount = m_fiadList->count();
  const QString oldText = oldRow >= 0 ? m_fiadList->ItemText(oldRow) : QString();
  QStringList oldTexts;
  for (int i = 0; i < oldCount; ++i) oldTexts << m_fiadList->ItemText(i);
  QStringList oldSelected;
  for (const int row : m_fiadList->SelectedRows()) oldSelected << m_fiadList->ItemText(row);

  // A FIAD a run stores now comes from the run's recording, at its place.
  if (m_running) {
    for (const std::string& item : m_session.m_fiads.m_items) {
      const QString name = ToDisplay(TrimRight(item));
      if (m_origins.contains(name) || oldTexts.contains(ToDisplay(item))) continue;
      const int bad = m_session.m_run.m_failedRecords - m_runBadBefore;
      m_origins.insert(name, FiadOrigin{RunOrigin(), bad});
      m_runBadBefore = m_session.m_run.m_failedRecords;
    }
  }

  const QSignalBlocker blocker(m_fiadList->selectionModel());
  m_fiadModel->Reload();
  int added = -1;  // the first item that was not in the list before
  std::vector<int> keep;
  for (int i = 0; i < m_fiadList->count(); ++i) {
    const QString text = m_fiadList->ItemText(i);
    if (added < 0 && !oldTexts.contains(text)) added = i;
    if (oldSelected.contains(text)) keep.push_back(i);
  }
  // Keep the selected FIADs selected: by their texts, or, when the list kept
  // its length (a rename), the one by its place.
  int row = -1;
  if (oldRow >= 0) {
    for (int i = 0; i < m_fiadList->count() && row < 0; ++i) {
      if (m_fiadList->ItemText(i) == oldText) row = i;
    }
    if (row < 0 && m_fiadList->count() == oldCount) {
      row = oldRow;
      keep.push_back(row);
    }
  }
  if (row >= 0) {
    std::sort(keep.begin(), keep.end());
    if (const auto at = std::find(keep.begin(), keep.end(), row); at != keep.end()) keep.erase(at);
    keep.insert(keep.begin(), row);
    m_fiadList->SelectRows(keep);
  }
  // A FIAD that joins the list comes into view, and is selected when
  // nothing else is.
  if (added >= 0 && m_fiadList->count() > oldCount) {
    if (row < 0) m_fiadList->setCurrentRow(added);
    m_fiadList->scrollTo(m_fiadModel->index(added, 0));
  }
  // The selection's commands follow it (a run sets them at its end).
  if (!m_running) ApplyEnablingRules();
}

void MainWindow::ShowLogText(const std::string& log) {
  // The log mostly grows at its end: the box takes only the new tail, put at
  // the end of its last paragraph (a CR LF split between two shows leaves the
  // CR in the old part, which the box never shows). ToDisplay reads the
  // whole log as UTF-8 when all of it is valid UTF-8, and byte by byte when
  // not; the tail read on its own gives the same characters when the shown
  // part and the whole log are read the same way and the tail does not start
  // with a byte order mark (which a decoder drops at the start of its input).
  // Anything else sets the whole text again.
  const auto isUtf8 = [](std::string_view text) { return QUtf8StringView(text).isValidUtf8(); };
  const bool grown = !m_shownLog.empty() && log.size() >= m_shownLog.size() &&
                     log.compare(0, m_shownLog.size(), m_shownLog) == 0;
  const std::string_view tail = std::string_view(log).substr(grown ? m_shownLog.size() : 0);
  if (!grown) {
    m_logBox->setPlainText(ToDisplay(log));
    m_shownLog = log;
  } else if (!tail.empty()) {
    const bool utf8 = isUtf8(log);
    if (utf8 == isUtf8(m_shownLog) && !tail.starts_with("\xEF\xBB\xBF")) {
      const auto size = static_cast<qsizetype>(tail.size());
      QString shown =
          utf8 ? QString::fromUtf8(tail.data(), size) : QString::fromLatin1(tail.data(), size);
      shown.remove(QLatin1Char('\r'));
      QTextCursor end(m_logBox->document());
      end.movePosition(QTextCursor::End);
      end.insertText(shown);
      m_shownLog.append(tail);
    } else {
      m_logBox->setPlainText(ToDisplay(log));
      m_shownLog = log;
    }
  }
  m_logBox->verticalScrollBar()->setValue(m_logBox->verticalScrollBar()->maximum());
}

// --- Handlers ---------------------------------------------------------------

void MainWindow::OnOpen() {
  const std::string filter = FormatFilter();
  const std::vector<std::string> paths =
      m_dialogs.OpenFiles("Open TI Cassette File sound/wav or FIAD",
                          ProposedPath(FolderUse::Open, ""), filter, AllFilesFilter(filter));
  if (paths.empty()) return;
  m_preferences.RememberFile(FolderUse::Open, ToQtPath(paths.front()));
  OpenPaths(paths);
}

void MainWindow::OpenPaths(const std::vector<std::string>& paths) {
  std::vector<std::string> recordings;
  for (const std::string& path : paths) {
    if (TestOpenFile(path).m_kind == OpenKind::Wav) recordings.push_back(path);
  }
  if (recordings.size() < 2) {
    for (const std::string& path : paths) OpenPath(path);
    return;
  }
  for (const std::string& path : paths) {
    if (std::find(recordings.begin(), recordings.end(), path) == recordings.end()) OpenPath(path);
  }
  RunQueue(recordings);
}

void MainWindow::RunQueue(const std::vector<std::string>& recordings) {
  const std::string folder = m_dialogs.Folder(
      "Tavlin - Box of tapes: folder for the FIADs (Cancel keeps them in the list only)",
      m_session.m_saveAllFolder);
  if (!folder.empty()) {
    m_session.m_saveAllFolder = folder;
    m_preferences.RememberFolder(FolderUse::SaveAll, ToQtPath(folder));
  }
  const bool withStart = m_queueWithStartAction->isChecked();
  // A box of tapes stores every file it finds, past the 32 slots of a run.
  const bool grew = std::exchange(m_session.m_fiads.m_grows, true);
  int written = 0;
  for (size_t i = 0; i < recordings.size(); ++i) {
    const std::string& path = recordings[i];
    // The progress windows say where in the box the recording is.
    m_queuePlace = " (" + std::to_string(i + 1) + " of " + std::to_string(recordings.size()) + ")";
    OpenPath(path);
    if (m_session.m_run.m_wavPath != path) continue;  // not loaded (refused or cancelled)
    const std::string fileName(FileNamePart(path));
    const std::vector<std::string> before = Names(m_session.m_fiads);
    m_session.m_run.m_nameStem = RecordingStem(fileName);
    bool cancelled = false;
    if (withStart) {
      cancelled = RunConversionNow() == RunEnd::UserBreak;
    } else {
      cancelled = !RecoverNow();
    }
    m_session.m_run.m_nameStem.clear();
    const std::vector<std::string> stored = NewNames(m_session.m_fiads, before);
    if (!folder.empty() && !stored.empty()) {
      std::vector<int> chosenSlots;
      for (const std::string& name : stored) {
        if (const int slot = FindSlotByName(m_session.m_fiads, name); slot >= 0)
          chosenSlots.push_back(slot);
      }
      if (SaveIntoFolder(folder, chosenSlots, FolderClash::KeepBoth)) {
        written += static_cast<int>(chosenSlots.size());
      }
    }
    if (cancelled) break;
  }
  m_session.m_fiads.m_grows = grew;
  m_queuePlace.clear();
  if (!folder.empty()) {
    ShowHint(QStringLiteral("Wrote %1 FIAD%2 of %3 recordings into %4")
                 .arg(written)
                 .arg(written == 1 ? "" : "s")
                 .arg(recordings.size())
                 .arg(QDir::toNativeSeparators(ToQtPath(folder))));
  }
  ApplyEnablingRules();
}

// File > Import BASIC Text...: a program text tokenised into a FIAD of the list.
void MainWindow::OnImportText() {
  const std::string path =
      m_dialogs.OpenFile("Import BASIC Text", ProposedPath(FolderUse::Open, ""),
                         "BASIC Text | *.txt *.bas|All Files | *.*", 1);
  if (path.empty()) return;
  m_preferences.RememberFile(FolderUse::Open, ToQtPath(path));
  ShowHint({});
  const std::vector<std::string> before = Names(m_session.m_fiads);
  ImportProgramTextCommand(m_session, *m_host, path);
  NoteOrigin(before, QStringLiteral("text ") + ToDisplay(std::string(FileNamePart(path))));
  m_preferences.NoteRecentFile(ToQtPath(path));
  RebuildRecentMenu();
  ApplyEnablingRules();
}

void MainWindow::OpenPath(const std::string& path) {
  ShowHint({});
  m_host->SetWorkFile(std::string(FileNamePart(path)) + m_queuePlace);
  m_working = true;  // a recording of another format is converted meanwhile
  const std::vector<std::string> before = Names(m_session.m_fiads);
  const OpenResult opened = OpenCommand(m_session, *m_host, path);
  m_working = false;
  if (opened.m_kind == OpenKind::Wav) ShowLoadedRecording(opened.m_fileName);
  if (opened.m_kind == OpenKind::Wav || opened.m_kind == OpenKind::Fiad || IsProgramText(path)) {
    m_preferences.NoteRecentFile(ToQtPath(path));
    RebuildRecentMenu();
  }
  // "a disk image" or "a FIAD file" without its article, then the file.
  QString noun = QString::fromStdString(TiFilesNoun(opened));
  if (noun.startsWith(QStringLiteral("a "))) noun.remove(0, 2);
  if (noun.startsWith(QStringLiteral("an "))) noun.remove(0, 3);
  if (IsProgramText(path)) noun = QStringLiteral("text");
  NoteOrigin(before, noun + QLatin1Char(' ') + ToDisplay(std::string(FileNamePart(path))));
  ApplyEnablingRules();
}

void MainWindow::ShowLoadedRecording(const std::string& fileName) {
  m_wavName->setText(ToDisplay(fileName));
  // A converted recording's name says what it was converted from.
  std::string note = m_session.m_run.m_wavNote;
  while (!note.empty() && (note.back() == '\n' || note.back() == '\r')) note.pop_back();
  m_wavName->setToolTip(ToDisplay(note));
  m_progress->setValue(0);
}

void MainWindow::OnSaveAs() {
  if (const std::vector<int> chosenSlots = SelectedSlots(); chosenSlots.size() > 1) {
    SaveSelectionAs(chosenSlots);
    return;
  }
  std::string name;
  const int slot = SelectedSlot(&name);
  if (slot < 0) return;
  const Fiad& fiad = m_session.m_fiads.m_slots[slot].m_fiad;

  const FileTypeChoice type = m_dialogs.AskFileType();
  if (type == FileTypeChoice::Cancel) return;
  if (type == FileTypeChoice::Wav) {
    std::string path =
        m_dialogs.SaveFile("Tavlin - Save TI Wav File " + name,
                           ProposedPath(FolderUse::SaveAs, SafeFileName(name) + ".wav"),
                           "Wav File | *.wav|All Files | *.*", 1);
    if (path.empty()) return;
    m_preferences.RememberFile(FolderUse::SaveAs, ToQtPath(path));
    path = WavPathWithExtension(path);
    const Outcome saved = SaveWavWithProgress(fiad, path);
    if (!saved) {
      m_dialogs.Message("Tavlin - File Error!", saved.Message());
    } else {
      NoteSaved(ToDisplay(name));
    }
    return;
  }

  const std::string filter = FormatFilter({kFiadsGroup});
  const std::string path =
      m_dialogs.SaveFile("Tavlin -  Save TI FIAD File " + name,
                         ProposedPath(FolderUse::SaveAs, SafeFileName(name) + ".fiad"), filter,
                         AllFilesFilter(filter));
  if (path.empty()) return;
  m_preferences.RememberFile(FolderUse::SaveAs, ToQtPath(path));
  const Outcome written = WriteFiadFile(fiad, path);
  if (!written) {
    m_dialogs.Message("Tavlin - File Error!", written.Message());
  } else {
    NoteSaved(ToDisplay(name));
  }
  m_fiadList->setFocus();
}

Outcome MainWindow::SaveWavWithProgress(const Fiad& fiad, const std::string& path) {
  m_host->SetWorkFile(std::string(FileNamePart(path)));
  m_host->OpenProgressWindow("Saving Wav", 64 * TapeRecords(fiad));
  // Let the main window repaint after the chooser, and the progress window
  // appear, before the quiet write.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const Outcome saved = SaveWav(m_session.m_settings, fiad, path,
                                [this](int value, int) { m_host->SetProgressWindow(value); });
  m_host->CloseProgressWindow();
  return saved;
}

// Several selected FIADs: the File Type question once; as recordings, then
// whether they go onto one tape (SaveSelectionAsTape). Otherwise a folder;
// each is written as NAME.wav, or as Save All writes it (NAME.FIAD and its
// listing), asking once before files of those names are replaced.
void MainWindow::SaveSelectionAs(const std::vector<int>& chosenSlots) {
  const FileTypeChoice type = m_dialogs.AskFileType();
  if (type == FileTypeChoice::Cancel) return;
  if (type == FileTypeChoice::Wav) {
    switch (
        m_dialogs.AskTape(kSaveTapeTitle, TapeQuestionText(static_cast<int>(chosenSlots.size())))) {
      case TapeChoice::OneTape:
        SaveSelectionAsTape();
        return;
      case TapeChoice::EachRecording:
        break;
      case TapeChoice::Cancel:
        return;
    }
  }
  const std::string folder = m_dialogs.Folder(
      "Tavlin - Save " + std::to_string(chosenSlots.size()) + " FIADs into a folder",
      FromQtPath(m_preferences.Folder(FolderUse::SaveAs)));
  if (folder.empty()) return;
  m_preferences.RememberFolder(FolderUse::SaveAs, ToQtPath(folder));
  if (type == FileTypeChoice::Fiad) {
    SaveIntoFolder(folder, chosenSlots, FolderClash::Replace);
    m_fiadList->setFocus();
    return;
  }
  std::vector<std::string> clashes;
  for (const int slot : chosenSlots) {
    const std::string file = SafeFileName(SlotName(m_session.m_fiads, slot)) + ".wav";
    if (FreeFileName(folder, file) != file) {
      clashes.push_back(file);
    }
  }
  const std::optional<FolderClash> clash = AskFolderClash(folder, clashes);
  if (!clash) return;
  std::vector<std::string> failures;
  int saved = 0;
  for (const int slot : chosenSlots) {
    const std::string name = SlotName(m_session.m_fiads, slot);
    const std::string file = SafeFileName(name) + ".wav";
    const std::string path = (std::filesystem::path(folder) /
                              (*clash == FolderClash::KeepBoth ? FreeFileName(folder, file) : file))
                                 .string();
    const Fiad& fiad = m_session.m_fiads.m_slots[static_cast<size_t>(slot)].m_fiad;
    const Outcome written = SaveWavWithProgress(fiad, path);
    if (!written) {
      failures.push_back(written.Message());
    } else {
      NoteSaved(ToDisplay(name));
      ++saved;
    }
  }
  if (!failures.empty()) {
    std::string message = "Save As could not write " + std::to_string(failures.size()) +
                          (failures.size() == 1 ? " file:" : " files:");
    for (const std::string& failure : failures) message += "\n" + failure;
    m_dialogs.Message("Tavlin - File Error!", message);
  }
  ShowHint(QStringLiteral("Saved %1 WAV recording%2 in %3")
               .arg(saved)
               .arg(saved == 1 ? "" : "s")
               .arg(QDir::toNativeSeparators(ToQtPath(folder))));
  RefreshFiadList();
  m_fiadList->setFocus();
}

std::string MainWindow::TapeQuestionText(int count) {
  return "Save the " + std::to_string(count) +
         " selected FIADs as one tape, one after another in the list's order "
         "(a compilation tape, loaded with one OLD CS1 each), or as one recording each "
         "in a folder?\r\n\r\nA tape is written as a WAV or FLAC recording, a TZX or a CSW "
         "file, as its name ends.";
}

std::string MainWindow::TapeChooserFilter() {
  std::string every;
  for (const TapeFormat format :
       {TapeFormat::Wav, TapeFormat::Flac, TapeFormat::Tzx, TapeFormat::Csw}) {
    every += (every.empty() ? "*." : " *.") + std::string(TapeFormatExtension(format));
  }
  return "Tapes | " + every + "|WAV recording | *." +
         std::string(TapeFormatExtension(TapeFormat::Wav)) + "|FLAC recording | *." +
         std::string(TapeFormatExtension(TapeFormat::Flac)) + "|" + FormatFilter({kTapeFilesGroup});
}

// The selected FIADs, in the table's order, as one tape: a chooser of the
// forms a tape takes (the name's extension says which), then the write under
// a progress window with Cancel. A file is replaced only when the chooser
// asked; a failure names the file and leaves none behind.
void MainWindow::SaveSelectionAsTape() {
  std::vector<Fiad> fiads;
  std::vector<std::string> names;
  for (const int item : SelectedItems()) {
    const int slot = FindSlotByName(m_session.m_fiads, m_session.m_fiads.m_items[item]);
    if (slot < 0) continue;
    fiads.push_back(m_session.m_fiads.m_slots[static_cast<size_t>(slot)].m_fiad);
    names.push_back(SlotName(m_session.m_fiads, slot));
  }
  if (fiads.empty()) return;
  const std::string path = m_dialogs.SaveFileAskingReplace(
      "Tavlin - Save " + std::to_string(fiads.size()) + " FIADs as One Tape",
      ProposedPath(FolderUse::SaveAs, SafeFileName(names.front()) + ".wav"), TapeChooserFilter(),
      1);
  if (path.empty()) return;
  m_preferences.RememberFile(FolderUse::SaveAs, ToQtPath(path));
  const std::optional<TapeFormat> format = TapeFormatOfPath(path);
  if (!format) {
    m_dialogs.Message("Tavlin - File Error!",
                      "'" + path +
                          "' was not written: a tape is a .wav, .flac, .tzx or .csw file, "
                          "and the name says which.");
    return;
  }
  TapeOutput output;
  output.m_format = *format;
  output.m_bits = DefaultTapeBits(*format);
  output.m_writer = "Tavlin " + std::string(kTavlinVersion);
  Outcome saved;
  m_host->SetWorkFile(std::string(FileNamePart(path)));
  m_host->RunCancellableWork(kSavingTapeTitle, [&](const Host::WorkProgress& progress) {
    saved = SaveTape(fiads, kDefaultTapeGapSeconds, output, m_session.m_settings, path, progress);
  });
  m_host->SetWorkFile({});
  if (!saved && saved.Message() == kCancelledMessage) {
    ShowHint(QStringLiteral("Save As cancelled: %1 was not written")
                 .arg(QDir::toNativeSeparators(ToQtPath(path))));
  } else if (!saved) {
    m_dialogs.Message("Tavlin - File Error!", "'" + path + "' was not written: " + saved.Message());
  } else {
    for (const std::string& name : names) NoteSaved(ToDisplay(name));
    ShowHint(QStringLiteral("Saved %1 FIADs as one tape in %2")
                 .arg(fiads.size())
                 .arg(QDir::toNativeSeparators(ToQtPath(path))));
    RefreshFiadList();
  }
  m_fiadList->setFocus();
}

std::string MainWindow::ClashQuestionText(const std::string& folder,
                                          const std::vector<std::string>& clashes) {
  constexpr size_t kNamed = 8;  // files named in the question; the rest are counted
  std::string text = FromQtPath(QDir::toNativeSeparators(ToQtPath(folder))) + " holds " +
                     (clashes.size() == 1 ? "a file" : std::to_string(clashes.size()) + " files") +
                     " of the names this save writes:\r\n";
  for (size_t i = 0; i < std::min(clashes.size(), kNamed); ++i) text += "  " + clashes[i] + "\r\n";
  if (clashes.size() > kNamed) {
    text += "  and " + std::to_string(clashes.size() - kNamed) + " more\r\n";
  }
  return text +
         "\r\nReplace them all, or keep them and write the new files under new names "
         "(NAME~2, ...)?";
}

std::optional<FolderClash> MainWindow::AskFolderClash(const std::string& folder,
                                                      const std::vector<std::string>& clashes) {
  if (clashes.empty()) return FolderClash::Replace;
  switch (m_dialogs.AskClash("Tavlin - Files Exist", ClashQuestionText(folder, clashes))) {
    case ClashChoice::ReplaceAll:
      return FolderClash::Replace;
    case ClashChoice::KeepBoth:
      return FolderClash::KeepBoth;
    case ClashChoice::Cancel:
      break;
  }
  return std::nullopt;
}

bool MainWindow::SaveIntoFolder(const std::string& folder, const std::vector<int>& chosenSlots,
                                FolderClash clash) {
  const SaveAllOptions asked{chosenSlots, clash};
  if (clash == FolderClash::Replace) {
    const std::optional<FolderClash> answer =
        AskFolderClash(folder, SaveAllClashes(m_session.m_fiads, folder, asked));
    if (!answer) return false;
    clash = *answer;
  }
  const SaveAllResult result = SaveFiadsToFolder(m_session, folder, {chosenSlots, clash});
  for (const SaveAllName& written : result.m_written) {
    NoteSaved(ToDisplay(SlotName(m_session.m_fiads, written.m_slot)));
  }
  RefreshFiadList();
  if (!result.m_outcome) {
    m_dialogs.Message("Tavlin - File Error!", result.m_outcome.Message());
    return false;
  }
  const auto count = static_cast<int>(result.m_written.size());
  ShowHint(QStringLiteral("Saved %1 FIAD%2 and %3 in %4")
               .arg(count)
               .arg(count == 1 ? "" : "s")
               .arg(count == 1 ? "its listing" : "their listings")
               .arg(QDir::toNativeSeparators(ToQtPath(folder))));
  return true;
}

// Save All: every stored FIAD (or, with several selected, those) and its
// listing into one chosen folder; the folder is offered again next time. A
// folder that holds files of those names is asked about once. Files that
// could not be written are named in a message box.
void MainWindow::OnSaveAll() {
  const std::string folder =
      m_dialogs.Folder("Select location to Save ALL Files", m_session.m_saveAllFolder);
  if (folder.empty()) return;
  m_session.m_saveAllFolder = folder;
  m_preferences.RememberFolder(FolderUse::SaveAll, ToQtPath(folder));
  std::vector<int> chosenSlots = SelectedSlots();
  if (chosenSlots.size() < 2) chosenSlots.clear();
  SaveIntoFolder(folder, chosenSlots, FolderClash::Replace);
  m_fiadList->setFocus();
}

// Save to Disk Image: the selected or every FIAD onto a new or an existing
// disk image, all of them or none; the image is written whole.
void MainWindow::OnSaveToDisk() {
  const FiadList& list = m_session.m_fiads;
  if (list.m_items.empty()) {
    m_dialogs.Message("Tavlin - Save to Disk Image", "The FIAD list is empty.");
    return;
  }
  const std::vector<int> selectedSlots = SelectedSlots();
  std::vector<std::string> selectedNames;
  for (const int slot : selectedSlots) selectedNames.push_back(SlotName(list, slot));
  const std::string selected = NameList(selectedNames);
  const std::string path = m_dialogs.SaveFile("Tavlin - Save to Disk Image",
                                              ProposedPath(FolderUse::SaveAs, "TAVLIN.dsk"),
                                              "Disk Image | *.dsk|All Files | *.*", 1);
  if (path.empty()) return;
  m_preferences.RememberFile(FolderUse::SaveAs, ToQtPath(path));
  const std::string fileName = std::filesystem::path(path).filename().string();
  std::error_code error;
  const DiskSaveQuestion question{fileName,
                                  std::filesystem::exists(path, error),
                                  selected,
                                  static_cast<int>(list.m_items.size()),
                                  VolumeNameFor(fileName),
                                  static_cast<int>(selectedSlots.size())};
  const std::optional<DiskSaveChoice> choice = m_dialogs.AskDiskSave(question);
  if (!choice) return;

  std::vector<Fiad> fiads;
  for (int slot = 1; slot <= SlotCount(list); ++slot) {
    const bool wanted = choice->m_all ? list.m_slots[slot].m_used
                                      : std::find(selectedSlots.begin(), selectedSlots.end(),
                                                  slot) != selectedSlots.end();
    if (wanted) fiads.push_back(list.m_slots[slot].m_fiad);
  }
  const DiskFileChange change = PutFiadsOnDiskFile(
      path, fiads, NewDisk{FindGeometry(choice->m_geometry), choice->m_volume}, choice->m_replace);
  if (!change.m_result) {
    m_dialogs.Message("Tavlin - File Error!",
                      "'" + path + "': " + change.m_result.m_message + ".\r\n\r\nThe disk image " +
                          (question.m_imageExists ? "was not changed." : "was not written."));
    return;
  }
  for (const Fiad& fiad : fiads) NoteSaved(ToDisplay(fiad.m_name));
  RefreshFiadList();
  const auto count = static_cast<int>(fiads.size());
  ShowHint(QStringLiteral("Saved %1 FIAD%2 on the disk image %3")
               .arg(count)
               .arg(count == 1 ? "" : "s")
               .arg(QDir::toNativeSeparators(ToQtPath(path))));
  m_fiadList->setFocus();
}

void MainWindow::OnTuning() {
  if (TuningDialog::Run(m_session.m_settings, this)) {
    m_preferences.SaveTuning(m_session.m_settings);
  }
}

// The Debug window on the capture; "Store FIAD" stores it as a FIAD.
void MainWindow::OnDebug() {
  const std::vector<std::string> before = Names(m_session.m_fiads);
  DebugCommand(m_session, *m_host);
  NoteOrigin(before, QStringLiteral("Debug capture"));
  NoteDecoded(before);
}

// Recover: the loaded recording read by the decoder for worn tapes; its files
// join the FIAD list, the report the log, and the tape map shows how each
// record was read; the hint says when the recording ends inside a file.
void MainWindow::OnRecover() {
  RecoverNow();
}

void MainWindow::OnRecoverAnotherTake() {
  if (m_lastRecover.empty()) return;
  const std::string filter = FormatFilter();
  const std::string path =
      m_dialogs.OpenFile("Recover with Another Take: a recording of the same tape",
                         ProposedPath(FolderUse::Open, ""), filter, AllFilesFilter(filter));
  if (path.empty()) return;
  std::vector<std::string> paths = m_lastRecover;
  paths.push_back(path);
  RecoverPaths(paths);
}

bool MainWindow::RecoverNow() {
  const std::string path = m_session.m_run.m_wavPath;
  if (path.empty()) return false;
  return RecoverPaths({path});
}

bool MainWindow::RecoverPaths(const std::vector<std::string>& paths) {
  const std::string& path = paths.front();
  ShowHint({});
  SetRunControlsEnabled(false);
  m_start->setEnabled(false);
  m_recoverAction->setEnabled(false);
  const std::vector<std::string> before = Names(m_session.m_fiads);
  m_host->SetWorkFile(std::string(FileNamePart(path)) + m_queuePlace);
  m_working = true;
  // Recover stores every file the recording holds, past the 32 slots of
  // Start's run; the list keeps to them again afterwards.
  const bool grew = std::exchange(m_session.m_fiads.m_grows, true);
  const RecoverResult result = RecoverRecordings(m_session, *m_host, paths, ChannelChoice::Auto);
  m_session.m_fiads.m_grows = grew;
  m_working = false;
  // Each file by its place on the recording and the records it read BAD.
  const QString fileName = ToDisplay(std::string(FileNamePart(path)));
  for (size_t f = 0; f < result.m_names.size() && f < result.m_tape.m_files.size(); ++f) {
    if (result.m_names[f].empty()) continue;
    const RecoveredFile& file = result.m_tape.m_files[f];
    m_origins.insert(ToDisplay(result.m_names[f]),
                     FiadOrigin{fileName + QStringLiteral(" at ") + MinutesSeconds(file.m_seconds),
                                static_cast<int>(file.m_records.size()) - file.OkCount()});
  }
  NoteDecoded(before);
  SetRunControlsEnabled(true);
  if (!result.m_outcome) {
    m_dialogs.Message(std::string(kRecoverTitle), result.m_outcome.Message());
    return false;
  }
  m_lastRecover = paths;
  m_recoverMoreAction->setEnabled(true);
  ShowTapeMap(result.m_tape, fileName);
  // A bag keeps one recording: a fused reading is not one to archive.
  if (paths.size() == 1) m_archiveMenu->Recovered(path);
  // A recording that ends inside a file: which, and what of it is missing.
  ShowHint(ToDisplay(CutShortText(result, FileNamePart(path))));
  m_fiadList->setFocus();
  return !result.m_tape.m_cancelled;
}

void MainWindow::ShowTapeMap(const RecoveredTape& tape, const QString& fileName) {
  if (!m_tapeMap) m_tapeMap = std::make_unique<TapeMapWindow>(this, &m_preferences);
  m_tapeMap->Show(tape, fileName);
  m_tapeMap->show();
  m_tapeMapAction->setEnabled(true);
}

// Capture: the sound card's input recorded and read as the tape plays. While
// it runs, Start, Recover and Open wait; afterwards its master is the loaded
// recording.
void MainWindow::OnCapture() {
  if (!m_capture) {
    auto before = std::make_shared<std::vector<std::string>>();
    CaptureWindow::Hooks hooks;
    hooks.m_started = [this, before] {
      *before = Names(m_session.m_fiads);
      m_capturing = true;
      ShowHint({});
      m_openAction->setEnabled(false);
      m_debugAction->setEnabled(false);
      m_clear->setEnabled(false);
      ApplyEnablingRules();
    };
    hooks.m_tape = [this](const RecoveredTape& tape, const QString& name) {
      ShowTapeMap(tape, name);
    };
    hooks.m_finished = [this, before](const std::string& master) {
      m_capturing = false;
      NoteOrigin(*before, master.empty() ? QStringLiteral("capture")
                                         : QStringLiteral("capture ") +
                                               ToDisplay(std::string(FileNamePart(master))));
      NoteDecoded(*before);
      m_openAction->setEnabled(true);
      m_debugAction->setEnabled(true);
      m_clear->setEnabled(true);
      if (!master.empty()) {
        LoadCaptureMaster(m_session, *m_host, master);
        if (m_session.m_run.m_wavPath == master)
          ShowLoadedRecording(std::string(FileNamePart(master)));
      }
      ApplyEnablingRules();
    };
    const SoundConnector connect =
        m_soundConnector ? m_soundConnector : SoundConnector(ConnectPulseSound);
    m_capture = std::make_unique<CaptureWindow>(m_session, *m_host, connect, hooks, this);
  }
  m_capture->show();
  m_capture->raise();
  m_capture->activateWindow();
}

// Play: the chosen FIADs to the sound card's output; the selected one is ticked.
void MainWindow::OnPlay() {
  if (!m_player) {
    const SoundConnector connect =
        m_soundConnector ? m_soundConnector : SoundConnector(ConnectPulseSound);
    m_player = std::make_unique<PlayWindow>(m_session, connect, this);
    // FIADs and program texts dropped on it join the list as Open adds them.
    m_player->SetFileOpener([this](const std::string& path) { OpenPath(path); });
  }
  if (!m_player->Playing()) {
    std::vector<std::string> checked;
    for (const int slot : SelectedSlots()) checked.push_back(SlotName(m_session.m_fiads, slot));
    m_player->ListFiads(checked);
  }
  m_player->show();
  m_player->raise();
  m_player->activateWindow();
}

void MainWindow::OnOptions() {
  if (OptionsDialog::Run(m_session, *m_host, this)) m_preferences.SaveOptions(m_session);
}

// The View button: the selected FIAD's listing in the Listing window, which
// runs modally until the user closes it.
void MainWindow::OnView() {
  const int slot = SelectedSlot(nullptr);
  if (slot < 0) return;
  ListingWindow::Run(m_session, slot, this, &m_preferences);
}

QString MainWindow::FindDataFile(const QString& name, const QStringList& folders) {
  for (const QString& folder : folders) {
    if (folder.isEmpty()) continue;
    const QFileInfo candidate(QDir(folder), name);
    if (candidate.isFile()) return candidate.absoluteFilePath();
  }
  return {};
}

// Help: the guide in the desktop's browser; when no browser takes it, or the
// guide is missing, a window of the program's own says what there is.
void MainWindow::OnHelp() {
  const QString guide = FindDataFile(QString::fromLatin1(kHelpDocument), m_dataFolders);
  if (!guide.isEmpty()) {
    // A launcher that fails after it took the guide falls back too.
    const QPointer<MainWindow> self(this);
    const auto fallBack = [self, guide] {
      if (self) self->ShowOwnHelp(guide);
    };
    if (m_dialogs.OpenDocument(FromQtPath(guide), fallBack)) return;
  }
  ShowOwnHelp(guide);
}

void MainWindow::ShowOwnHelp(const QString& guide) {
  if (!m_helpWindow) {
    m_helpWindow = std::make_unique<QTextBrowser>();
    m_helpWindow->setWindowTitle(QStringLiteral("Tavlin - Help"));
    m_helpWindow->setOpenExternalLinks(true);
    m_helpWindow->resize(640, 560);
  }
  if (guide.isEmpty()) {
    m_helpWindow->setPlainText(
        QStringLiteral("The guide (%1) was not found beside the program or in its share/tavlin "
                       "folder. Reinstalling Tavlin puts it back.")
            .arg(QString::fromLatin1(kHelpDocument)));
  } else {
    m_helpWindow->setSource(QUrl::fromLocalFile(guide));
  }
  m_helpWindow->show();
  m_helpWindow->raise();
  m_helpWindow->activateWindow();
}

std::string MainWindow::AboutText() const {
  // The guide and readme.txt as this copy finds them, else where an
  // installed copy keeps them.
  const auto where = [this](const char* name) {
    const QString found = FindDataFile(QString::fromLatin1(name), m_dataFolders);
    if (!found.isEmpty()) return FromQtPath(QDir::toNativeSeparators(found));
    return std::string(kInstalledDataFolder) + "/" + name;
  };
  return "Tavlin 0.97b\r\n"
         "Written by the Tavlin developers\r\n"
         "\r\n"
         "TI99/4A Cassette Tape data file conversion tool.\r\n"
         "Converts between cassette sound and FIAD formats.\r\n"
         "Use is governed in the 'Terms of Use' outlined in\r\n"
         "the 'readme.txt' file included with this program.\r\n"
         "2026\r\n"
         "\r\n"
         "Guide: " +
         where(kHelpDocument) +
         "\r\n"
         "Readme: " +
         where(kReadme) + "\r\n";
}

void MainWindow::OnAbout() {
  m_dialogs.Message("Tavlin - About", AboutText());
  m_fiadList->setFocus();
}

void MainWindow::OnDelete() {
  DeleteItems(SelectedItems());
}

// Delete as a step of Undo: the FIADs with their places, their notes and
// whether they were saved come back with Undo, and go again with Redo.
void MainWindow::DeleteItems(std::vector<int> items) {
  struct Deleted {
    int m_item = 0;
    Fiad m_fiad;
    bool m_unsaved = false;
    std::optional<FiadOrigin> m_origin;
  };
  auto deleted = std::make_shared<std::vector<Deleted>>();
  std::sort(items.begin(), items.end());
  FiadList& list = m_session.m_fiads;
  for (const int item : items) {
    if (item < 0 || item >= static_cast<int>(list.m_items.size())) continue;
    const std::string name = TrimRight(list.m_items[static_cast<size_t>(item)]);
    Deleted entry;
    entry.m_item = item;
    if (const int slot = FindSlotByName(list, name); slot >= 0) {
      entry.m_fiad = list.m_slots[static_cast<size_t>(slot)].m_fiad;
    }
    entry.m_fiad.m_name = name;
    entry.m_unsaved = m_unsaved.contains(ToDisplay(name));
    if (m_origins.contains(ToDisplay(name))) entry.m_origin = m_origins.value(ToDisplay(name));
    deleted->push_back(std::move(entry));
  }
  if (deleted->empty()) return;
  std::vector<std::string> names;
  for (const Deleted& entry : *deleted) names.push_back(entry.m_fiad.m_name);
  const QString text = QStringLiteral("Delete %1").arg(ToDisplay(NameList(names)));
  auto redo = [this, deleted] {
    // From the bottom up, so that the places above stay as they were.
    for (auto it = deleted->rbegin(); it != deleted->rend(); ++it) {
      const std::string& name = it->m_fiad.m_name;
      const auto& items = m_session.m_fiads.m_items;
      const auto at = std::find_if(items.begin(), items.end(), [&name](const std::string& item) {
        return TrimRight(item) == name;
      });
      if (at == items.end()) continue;
      m_unsaved.remove(ToDisplay(name));
      m_origins.remove(ToDisplay(name));
      DeleteFiad(m_session.m_fiads, *m_host, static_cast<int>(at - items.begin()));
    }
    RefreshFiadList();
  };
  auto undo = [this, deleted] {
    std::vector<std::string> refused;
    std::vector<int> back;
    for (const Deleted& entry : *deleted) {
      if (RestoreFiad(m_session.m_fiads, entry.m_item, entry.m_fiad) < 0) {
        refused.push_back(entry.m_fiad.m_name);
        continue;
      }
      const QString name = ToDisplay(entry.m_fiad.m_name);
      if (entry.m_unsaved) m_unsaved.insert(name);
      if (entry.m_origin) m_origins.insert(name, *entry.m_origin);
      back.push_back(
          std::clamp(entry.m_item, 0, static_cast<int>(m_session.m_fiads.m_items.size()) - 1));
    }
    RefreshFiadList();
    m_fiadList->SelectRows(back);
    if (!refused.empty()) {
      m_dialogs.Message("Tavlin - Undo",
                        "Undo could not bring back " + NameList(refused) +
                            ": the FIAD list is full or holds a FIAD of that name now.");
    }
  };
  m_undo->push(new FiadEditCommand(text, redo, undo));
  m_host->FocusFiadList();
}

bool MainWindow::RenameNow(const std::string& from, const std::string& to) {
  const auto& items = m_session.m_fiads.m_items;
  const auto at = std::find_if(items.begin(), items.end(), [&from](const std::string& item) {
    return TrimRight(item) == from;
  });
  if (at == items.end() || CountSlotsByName(m_session.m_fiads, to) > 0) return false;
  SetFiadName(m_session.m_fiads, static_cast<int>(at - items.begin()), to);
  // A decoded FIAD stays unsaved under its new name, and keeps its origin.
  if (m_unsaved.remove(ToDisplay(from))) m_unsaved.insert(ToDisplay(to));
  if (m_written.remove(ToDisplay(from))) m_written.insert(ToDisplay(to));
  if (m_origins.contains(ToDisplay(from)))
    m_origins.insert(ToDisplay(to), m_origins.take(ToDisplay(from)));
  RefreshFiadList();
  return true;
}

void MainWindow::OnRename() {
  const int item = SelectedItem();
  if (item < 0 || item >= static_cast<int>(m_session.m_fiads.m_items.size())) return;
  const std::string from = TrimRight(m_session.m_fiads.m_items[static_cast<size_t>(item)]);
  if (FindSlotByName(m_session.m_fiads, from) < 0) return;
  const std::optional<std::string> to = AskNewFiadName(m_session.m_fiads, *m_host, from);
  if (!to) return;
  RenameInPlace(item, ToDisplay(*to));
}

QString MainWindow::RenameInPlace(int item, const QString& name) {
  FiadList& list = m_session.m_fiads;
  if (item < 0 || item >= static_cast<int>(list.m_items.size())) return {};
  const std::string from = TrimRight(list.m_items[static_cast<size_t>(item)]);
  const std::string answer = name.toStdString();
  const std::string refusal = FiadNameRefusal(list, answer, from);
  if (!refusal.empty()) {
    const QString reason = QStringLiteral("%1 was not renamed to \"%2\": %3.")
                               .arg(ToDisplay(from), name, ToDisplay(refusal));
    ShowHint(reason);
    return reason;
  }
  const std::string to = TrimRight(answer);
  if (to == from) return {};
  ShowHint({});
  m_undo->push(new FiadEditCommand(
      QStringLiteral("Rename %1 to %2").arg(ToDisplay(from), ToDisplay(to)),
      [this, from, to] { RenameNow(from, to); }, [this, from, to] { RenameNow(to, from); }));
  m_host->FocusFiadList();
  return {};
}

void MainWindow::OnClear() {
  m_session.m_log.Reset(*m_host);
}

// --- The conversion run -------------------------------------------------------

void MainWindow::SetRunControlsEnabled(bool enabled) {
  m_openAction->setEnabled(enabled);
  m_importTextAction->setEnabled(enabled);
  m_saveAsAction->setEnabled(enabled);
  m_tuningAction->setEnabled(enabled);
  m_debugAction->setEnabled(enabled);
  m_recoverAction->setEnabled(enabled && !m_session.m_run.m_wavPath.empty());
  m_recoverMoreAction->setEnabled(enabled && !m_lastRecover.empty());
  m_optionsAction->setEnabled(enabled);
  m_clear->setEnabled(enabled);
  m_debugBox->setEnabled(enabled);
  m_save->setEnabled(enabled);
  m_delete->setEnabled(enabled);
  m_rename->setEnabled(enabled);
  m_view->setEnabled(enabled);
  m_fiadList->setEnabled(enabled);
}

RunEnd MainWindow::RunConversionNow() {
  m_session.m_run.m_gatherDebug = m_debugBox->isChecked();
  m_start->setChecked(false);
  ShowHint({});
  if (!AskReplaceStarted()) {
    ApplyEnablingRules();
    return RunEnd::UserBreak;
  }
  m_runBadBefore = 0;

  SetRunControlsEnabled(false);
  m_start->setText(QStringLiteral("S&top"));
  m_host->SetWorkFile(std::string(FileNamePart(m_session.m_run.m_wavPath)) + m_queuePlace);
  m_running = true;
  m_host->RunStarting();
  const std::vector<std::string> before = Names(m_session.m_fiads);
  const RunResult result = m_host->RunConversionInSteps();
  NoteStarted(NoteDecoded(before));
  m_running = false;
  m_host->RunEnded();

  SetRunControlsEnabled(true);
  m_start->setText(QStringLiteral("&Start"));
  ShowHint(QString::fromStdString(AfterRunHint(result)));
  // A Stop pressed after the last poll must not start the next run.
  m_start->setChecked(false);
  m_fiadList->setFocus();
  ApplyEnablingRules();
  return result.m_end;
}

QString MainWindow::RunOrigin() const {
  const double seconds = static_cast<double>(m_session.m_run.m_storedFileEnd) / kSampleRate;
  return ToDisplay(std::string(FileNamePart(m_session.m_run.m_wavPath))) +
         QStringLiteral(", ends at ") + MinutesSeconds(seconds);
}

void MainWindow::NoteStarted(const std::vector<std::string>& stored) {
  QStringList names;
  for (const std::string& name : stored) names << ToDisplay(name);
  QStringList& earlier = m_started[ToQtPath(m_session.m_run.m_wavPath)];
  for (const QString& name : names) {
    if (!earlier.contains(name)) earlier << name;
  }
}

bool MainWindow::AskReplaceStarted() {
  const QString path = ToQtPath(m_session.m_run.m_wavPath);
  QStringList& earlier = m_started[path];
  std::vector<int> items;
  std::vector<std::string> names;
  const auto& list = m_session.m_fiads.m_items;
  for (int i = 0; i < static_cast<int>(list.size()); ++i) {
    const std::string name = TrimRight(list[static_cast<size_t>(i)]);
    if (earlier.contains(ToDisplay(name))) {
      items.push_back(i);
      names.push_back(name);
    }
  }
  earlier.clear();
  if (items.empty()) return true;
  std::reverse(names.begin(), names.end());  // in the order they were stored
  const std::string text =
      "Start has read " + std::string(FileNamePart(m_session.m_run.m_wavPath)) +
      " before and stored " + NameList(names) + ".\r\n\r\nReplace " +
      (names.size() == 1 ? "it" : "them") + " with what this run finds? (No keeps " +
      (names.size() == 1 ? "it" : "them") +
      " and adds the new files beside them; Edit > Undo brings replaced ones back.)";
  if (m_dialogs.YesNo("Tavlin - Start", text)) DeleteItems(items);
  return true;
}

void MainWindow::ShowHint(const QString& text) {
  int clientHeight = m_plainClientHeight;
  const QSize first = m_layout->FirstSize();
  if (text.isEmpty()) {
    m_hint->hide();
    m_hint->clear();
  } else {
    // Under the converter's frame, as wide as the progress bar; the window
    // grows by the lines the text needs at the bar's present width.
    const QRect bar = m_layout->BoxAt(m_progress, first);
    m_hint->setText(text);
    const int height = m_hint->heightForWidth(m_progress->width()) + 4;
    m_layout->SetFirstBox(m_hint, QRect(bar.left(), m_plainClientHeight - 4, bar.width(), height));
    m_hint->show();
    clientHeight += height;
  }
  const int grow = clientHeight - first.height();
  if (grow == 0) return;
  // The window keeps whatever the user added to its first size.
  const int windowHeight = height() + grow;
  m_layout->SetFirstSize(QSize(first.width(), clientHeight));
  m_client->setMinimumHeight(clientHeight);
  setMinimumHeight(minimumHeight() + grow);
  resize(width(), windowHeight);
}

void MainWindow::NoteSaved(const QString& name) {
  m_unsaved.remove(name);
  m_written.insert(name);
}

QStringList MainWindow::UnsavedFiads() const {
  QStringList names;
  for (const std::string& item : m_session.m_fiads.m_items) {
    const QString name = ToDisplay(TrimRight(item));
    if (m_unsaved.contains(name)) names << name;
  }
  return names;
}

std::vector<std::string> MainWindow::NoteDecoded(const std::vector<std::string>& before) {
  const std::vector<std::string> added = NewNames(m_session.m_fiads, before);
  for (const std::string& name : added) m_unsaved.insert(ToDisplay(name));
  RefreshFiadList();
  return added;
}

void MainWindow::NoteOrigin(const std::vector<std::string>& before, const QString& from, int bad) {
  for (const std::string& name : NewNames(m_session.m_fiads, before)) {
    m_origins.insert(ToDisplay(name), FiadOrigin{from, bad});
  }
  RefreshFiadList();
}

std::string MainWindow::ProposedPath(FolderUse use, const std::string& fileName) const {
  const QString folder = m_preferences.Folder(use);
  if (folder.isEmpty()) return fileName;
  return FromQtPath(QDir(folder).filePath(ToQtPath(fileName)));
}

bool MainWindow::MayClose() {
  const QStringList unsaved = UnsavedFiads();
  if (unsaved.isEmpty()) return true;
  const std::string text =
      (unsaved.size() == 1 ? "A FIAD decoded from a recording was never saved: "
                           : "FIADs decoded from recordings were never saved: ") +
      unsaved.join(QStringLiteral(", ")).toStdString() +
      ".\r\n\r\nSave them all in a folder before leaving, or leave without them?";
  switch (m_dialogs.AskUnsaved("Tavlin - Exit", text)) {
    case UnsavedChoice::SaveAll:
      OnSaveAll();
      return UnsavedFiads().isEmpty();
    case UnsavedChoice::Discard:
      return true;
    case UnsavedChoice::Cancel:
      break;
  }
  return false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A run, Recover and a conversion take the close request and ignore it.
  if (m_running || m_working) {
    event->ignore();
    return;
  }
  // A capture ends as Stop ends it, so that its files count among the unsaved.
  if (m_capture && m_capture->Recording()) m_capture->close();
  if (!MayClose()) {
    event->ignore();
    return;
  }
  m_preferences.Sync();
  event->accept();
  emit Closed();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (!m_running && !m_working && !LocalFiles(event->mimeData()).isEmpty())
    event->acceptProposedAction();
}

// Dropped files open one after another, each as Open opens it.
void MainWindow::dropEvent(QDropEvent* event) {
  if (m_running || m_working) return;
  const QStringList files = LocalFiles(event->mimeData());
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  std::vector<std::string> paths;
  for (const QString& file : files) {
    m_preferences.RememberFile(FolderUse::Open, file);
    paths.push_back(FromQtPath(file));
  }
  OpenPaths(paths);
}

}  // namespace tavlin
