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
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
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
#include <QUrl>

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
#include "TuningDialog.h"
#include "WindowPlacement.h"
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

namespace tavlin {

namespace {

constexpr char kHelpDocument[] = "TavlinHelp.html";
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
  m_importTextAction = file->addAction(QStringLiteral("&Import BASIC Text…"));
  m_importTextAction->setToolTip(
      QStringLiteral("Tokenise a TI BASIC or Extended BASIC program text into a FIAD."));
  m_saveAsAction = file->addAction(QStringLiteral("Save &As"));
  m_saveAsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  file->addSeparator();
  m_saveAllAction = file->addAction(QStringLiteral("Save A&ll"));
  m_saveAllAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
  m_saveToDiskAction = file->addAction(QStringLiteral("Save to &Disk Image..."));
  file->addSeparator();
  m_exitAction = file->addAction(QStringLiteral("E&xit"));
  m_exitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

  QMenu* project = menuBar()->addMenu(QStringLiteral("&Project"));
  m_tuningAction = project->addAction(QStringLiteral("&Tuning"));
  m_debugAction = project->addAction(QStringLiteral("&Debug"));
  m_recoverAction = project->addAction(QStringLiteral("&Recover"));
  m_recoverAction->setToolTip(
      QStringLiteral("Read the recording with the decoder for worn and noisy tapes."));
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
  m_fiadList = new QListWidget(m_client);
  m_fiadList->setToolTip(
      QStringLiteral("The FIADs in memory, newest first: Enter views one, Delete removes it."));
  m_fiadList->setSelectionMode(QAbstractItemView::SingleSelection);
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
  connect(m_fiadList, &QListWidget::itemSelectionChanged, this, &MainWindow::AfterEvent);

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
  connect(m_fiadList, &QListWidget::itemDoubleClicked, this, [this] {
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
  const QList<QListWidgetItem*> selected = m_fiadList->selectedItems();
  if (selected.isEmpty()) return -1;
  return m_fiadList->row(selected.front());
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
}

void MainWindow::RefreshFiadList() {
  const int oldRow = SelectedItem();
  const int oldCount = m_fiadList->count();
  const QString oldText = oldRow >= 0 ? m_fiadList->item(oldRow)->text() : QString();

  QStringList oldTexts;
  for (int i = 0; i < m_fiadList->count(); ++i) oldTexts << m_fiadList->item(i)->text();

  const QSignalBlocker blocker(m_fiadList);
  m_fiadList->clear();
  int added = -1;  // the first item that was not in the list before
  for (const std::string& name : m_session.m_fiads.m_items) {
    const QString text = ToDisplay(name);
    if (added < 0 && !oldTexts.contains(text)) added = m_fiadList->count();
    m_fiadList->addItem(text);
  }
  // Keep the selected FIAD selected: by its text, or, when the list kept its
  // length (a rename), by its place.
  int row = -1;
  if (oldRow >= 0) {
    const QList<QListWidgetItem*> same = m_fiadList->findItems(oldText, Qt::MatchExactly);
    if (!same.isEmpty()) {
      row = m_fiadList->row(same.front());
    } else if (m_fiadList->count() == oldCount) {
      row = oldRow;
    }
  }
  if (row >= 0) m_fiadList->setCurrentRow(row);
  // A FIAD that joins the list comes into view, and is selected when
  // nothing else is.
  if (added >= 0 && m_fiadList->count() > oldCount) {
    if (row < 0) m_fiadList->setCurrentRow(added);
    m_fiadList->scrollToItem(m_fiadList->item(added));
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
  const std::string path =
      m_dialogs.OpenFile("Open TI Cassette File sound/wav or FIAD",
                         ProposedPath(FolderUse::Open, ""), filter, AllFilesFilter(filter));
  if (path.empty()) return;
  m_preferences.RememberFile(FolderUse::Open, ToQtPath(path));
  OpenPath(path);
}

// File > Import BASIC Text...: a program text tokenised into a FIAD of the list.
void MainWindow::OnImportText() {
  const std::string path =
      m_dialogs.OpenFile("Import BASIC Text", ProposedPath(FolderUse::Open, ""),
                         "BASIC Text | *.txt *.bas|All Files | *.*", 1);
  if (path.empty()) return;
  m_preferences.RememberFile(FolderUse::Open, ToQtPath(path));
  ShowHint({});
  ImportProgramTextCommand(m_session, *m_host, path);
  ApplyEnablingRules();
}

void MainWindow::OpenPath(const std::string& path) {
  ShowHint({});
  m_host->SetWorkFile(std::string(FileNamePart(path)));
  m_working = true;  // a recording of another format is converted meanwhile
  const OpenResult opened = OpenCommand(m_session, *m_host, path);
  m_working = false;
  if (opened.m_kind == OpenKind::Wav) ShowLoadedRecording(opened.m_fileName);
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
    m_host->SetWorkFile(std::string(FileNamePart(path)));
    m_host->OpenProgressWindow("Saving Wav", 64 * TapeRecords(fiad));
    // Let the main window repaint after the chooser, and the progress window
    // appear, before the quiet write.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    const Outcome saved = SaveWav(m_session.m_settings, fiad, path,
                                  [this](int value, int) { m_host->SetProgressWindow(value); });
    m_host->CloseProgressWindow();
    if (!saved) {
      m_dialogs.Message("Tavlin - File Error!", saved.Message());
    } else {
      m_unsaved.remove(ToDisplay(name));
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
    m_unsaved.remove(ToDisplay(name));
  }
  m_fiadList->setFocus();
}

// Save All: every stored FIAD and its listing into one chosen folder; the
// folder is offered again next time. Files that could not be written are named
// in a message box.
void MainWindow::OnSaveAll() {
  const std::string folder =
      m_dialogs.Folder("Select location to Save ALL Files", m_session.m_saveAllFolder);
  if (folder.empty()) return;
  m_session.m_saveAllFolder = folder;
  m_preferences.RememberFolder(FolderUse::SaveAll, ToQtPath(folder));
  const Outcome saved = SaveAll(m_session, folder);
  if (!saved) {
    m_dialogs.Message("Tavlin - File Error!", saved.Message());
  } else {
    m_unsaved.clear();
    const auto count = static_cast<int>(SaveAllNames(m_session.m_fiads).size());
    ShowHint(QStringLiteral("Saved %1 FIAD%2 and %3 in %4")
                 .arg(count)
                 .arg(count == 1 ? "" : "s")
                 .arg(count == 1 ? "its listing" : "their listings")
                 .arg(QDir::toNativeSeparators(ToQtPath(folder))));
  }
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
  std::string selected;
  const int selectedSlot = SelectedSlot(&selected);
  const std::string path = m_dialogs.SaveFile("Tavlin - Save to Disk Image",
                                              ProposedPath(FolderUse::SaveAs, "TAVLIN.dsk"),
                                              "Disk Image | *.dsk|All Files | *.*", 1);
  if (path.empty()) return;
  m_preferences.RememberFile(FolderUse::SaveAs, ToQtPath(path));
  const std::string fileName = std::filesystem::path(path).filename().string();
  std::error_code error;
  const DiskSaveQuestion question{fileName, std::filesystem::exists(path, error),
                                  selectedSlot >= 0 ? selected : std::string(),
                                  static_cast<int>(list.m_items.size()), VolumeNameFor(fileName)};
  const std::optional<DiskSaveChoice> choice = m_dialogs.AskDiskSave(question);
  if (!choice) return;

  std::vector<Fiad> fiads;
  for (int slot = 1; slot <= kFiadCapacity; ++slot) {
    const bool wanted = choice->m_all ? list.m_slots[slot].m_used : slot == selectedSlot;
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
  for (const Fiad& fiad : fiads) m_unsaved.remove(ToDisplay(fiad.m_name));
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
  NoteDecoded(before);
}

// Recover: the loaded recording read by the decoder for worn tapes; its files
// join the FIAD list, the report the log, and the tape map shows how each
// record was read; the hint says when the recording ends inside a file.
void MainWindow::OnRecover() {
  const std::string path = m_session.m_run.m_wavPath;
  if (path.empty()) return;
  ShowHint({});
  SetRunControlsEnabled(false);
  m_start->setEnabled(false);
  m_recoverAction->setEnabled(false);
  const std::vector<std::string> before = Names(m_session.m_fiads);
  m_host->SetWorkFile(std::string(FileNamePart(path)));
  m_working = true;
  const RecoverResult result = RecoverRecording(m_session, *m_host, path, ChannelChoice::Auto);
  m_working = false;
  NoteDecoded(before);
  SetRunControlsEnabled(true);
  if (!result.m_outcome) {
    m_dialogs.Message(std::string(kRecoverTitle), result.m_outcome.Message());
    return;
  }
  ShowTapeMap(result.m_tape, ToDisplay(std::string(FileNamePart(path))));
  // A recording that ends inside a file: which, and what of it is missing.
  ShowHint(ToDisplay(CutShortText(result, FileNamePart(path))));
  m_fiadList->setFocus();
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
    std::string name;
    std::vector<std::string> checked;
    if (SelectedSlot(&name) >= 0) checked.push_back(name);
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
  std::string name;
  if (SelectedSlot(&name) >= 0) m_unsaved.remove(ToDisplay(name));
  DeleteFiad(m_session.m_fiads, *m_host, SelectedItem());
}

void MainWindow::OnRename() {
  const int item = SelectedItem();
  std::string before;
  SelectedSlot(&before);
  RenameFiad(m_session.m_fiads, *m_host, item);
  // A decoded FIAD stays unsaved under its new name.
  const auto& items = m_session.m_fiads.m_items;
  if (item >= 0 && item < static_cast<int>(items.size()) && m_unsaved.remove(ToDisplay(before))) {
    m_unsaved.insert(ToDisplay(TrimRight(items[item])));
  }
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
  m_optionsAction->setEnabled(enabled);
  m_clear->setEnabled(enabled);
  m_debugBox->setEnabled(enabled);
  m_save->setEnabled(enabled);
  m_delete->setEnabled(enabled);
  m_rename->setEnabled(enabled);
  m_view->setEnabled(enabled);
  m_fiadList->setEnabled(enabled);
}

void MainWindow::RunConversionNow() {
  m_session.m_run.m_gatherDebug = m_debugBox->isChecked();
  m_start->setChecked(false);
  ShowHint({});

  SetRunControlsEnabled(false);
  m_start->setText(QStringLiteral("S&top"));
  m_host->SetWorkFile(std::string(FileNamePart(m_session.m_run.m_wavPath)));
  m_running = true;
  m_host->RunStarting();
  const std::vector<std::string> before = Names(m_session.m_fiads);
  const RunResult result = m_host->RunConversionInSteps();
  NoteDecoded(before);
  m_running = false;
  m_host->RunEnded();

  SetRunControlsEnabled(true);
  m_start->setText(QStringLiteral("&Start"));
  ShowHint(QString::fromStdString(AfterRunHint(result)));
  // A Stop pressed after the last poll must not start the next run.
  m_start->setChecked(false);
  m_fiadList->setFocus();
  ApplyEnablingRules();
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

QStringList MainWindow::UnsavedFiads() const {
  QStringList names;
  for (const std::string& item : m_session.m_fiads.m_items) {
    const QString name = ToDisplay(TrimRight(item));
    if (m_unsaved.contains(name)) names << name;
  }
  return names;
}

void MainWindow::NoteDecoded(const std::vector<std::string>& before) {
  for (const std::string& name : Names(m_session.m_fiads)) {
    if (std::find(before.begin(), before.end(), name) == before.end()) {
      m_unsaved.insert(ToDisplay(name));
    }
  }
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
  for (const QString& file : files) {
    m_preferences.RememberFile(FolderUse::Open, file);
    OpenPath(FromQtPath(file));
  }
}

}  // namespace tavlin
