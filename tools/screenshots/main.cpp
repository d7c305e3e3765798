// tavlin-screenshots: opens every window of the desktop program with the
// content a user meets (a recording converted, a program listed, a worn tape
// debugged and recovered) and saves a picture of each into the folder given.
// scripts/screenshots runs it at 100 % and at 200 % under Xvfb.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "BitRecognitionWindow.h"
#include "Camera.h"
#include "DebugWindow.h"
#include "Dialogs.h"
#include "DiskImageDialog.h"
#include "FileTypeWindow.h"
#include "ListingWindow.h"
#include "MainWindow.h"
#include "MonitorWindow.h"
#include "OptionsDialog.h"
#include "Preferences.h"
#include "ProgramIdentity.h"
#include "ProgressWindow.h"
#include "QtHost.h"
#include "SoundWindows.h"
#include "StatusWindow.h"
#include "TapeMapWindow.h"
#include "TapeTimeline.h"
#include "TourDialogs.h"
#include "TourRecordings.h"
#include "TuningDialog.h"
#include "audio/AudioFile.h"
#include "basic/ProgramFiad.h"
#include "basic/Tokenizer.h"
#include "debug/DebugCapture.h"
#include "debug/RecordRepair.h"
#include "decode/WavReader.h"
#include "device/MemorySound.h"
#include "disk/DiskEdit.h"
#include "disk/DiskGeometry.h"
#include "fiad/FiadFile.h"
#include "session/OpenCommand.h"
#include "session/Session.h"
#include "synth/SaveWav.h"
#include "viewer/Listing.h"

namespace tavlin::shots {

namespace {

// How often the run is looked at for the Status and Monitor pictures.
constexpr int kWatchMs = 40;

class Tour {
 public:
  Tour(Camera& camera, const QTemporaryDir& scratch)
      : m_camera(camera),
        m_cleanPath(scratch.filePath(QStringLiteral("catalogue.wav")).toStdString()),
        m_wornPath(scratch.filePath(QStringLiteral("worn.wav")).toStdString()),
        m_diskPath(scratch.filePath(QStringLiteral("games.dsk")).toStdString()),
        m_textPath(scratch.filePath(QStringLiteral("tapes.bas"))),
        m_badTextPath(scratch.filePath(QStringLiteral("typo.bas"))),
        m_longPath(scratch.filePath(QStringLiteral("tapesxb.tfi"))) {}

  bool MakeRecordings() {
    const Fiad program = CatalogueProgram();
    for (const auto& [path, worn] : {std::pair{m_cleanPath, false}, std::pair{m_wornPath, true}}) {
      const Outcome written = WriteRecording(program, path, worn);
      if (!written) {
        std::fprintf(stderr, "tavlin-screenshots: %s\n", written.Message().c_str());
        return false;
      }
    }
    return true;
  }

  void Run() {
    m_camera.Take(m_window, QStringLiteral("main"));
    ConvertTheCleanTape();
    ListTheProgram();
    ImportAProgramText();
    DebugTheWornTape();
    RecoverTheWornTape();
    ConvertTheWornTape();
    CaptureAndPlay();
    OpenADiskImage();
    OpenTheSmallWindows();
  }

 private:
  QtHost& Host() { return m_window.GetHost(); }

  // Open, then Start with Status and Monitor ticked: the two windows are
  // photographed while the run goes on, the main window after it.
  void ConvertTheCleanTape() {
    OpenRecording(m_cleanPath);
    m_window.StatusBox()->setChecked(true);
    m_window.MonitorBox()->setChecked(true);

    // The windows are grabbed at every look while records are read, up to
    // the first look in the tape's second half: the Monitor then shows the
    // trace of a record, not the silence after the tape.
    std::optional<QPixmap> status;
    std::optional<QPixmap> monitor;
    bool halfway = false;
    QTimer watch;
    watch.setInterval(kWatchMs);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      StatusWindow* statusWindow = Host().CurrentStatusWindow();
      MonitorWindow* monitorWindow = Host().CurrentMonitorWindow();
      if (halfway || !statusWindow) return;
      const int record = statusWindow->RecordNumberField()->text().toInt();
      const int count = statusWindow->RecordCountField()->text().toInt();
      if (record < 1) return;
      status = statusWindow->grab();
      if (monitorWindow) monitor = monitorWindow->grab();
      halfway = 2 * record >= count;
    });
    watch.start();
    m_window.StartButton()->click();  // returns when the run has ended
    watch.stop();

    if (status) {
      m_camera.Save(*status, QStringLiteral("status"));
    } else {
      m_camera.Missed(QStringLiteral("status"), QStringLiteral("no record was read"));
    }
    if (monitor) {
      m_camera.Save(*monitor, QStringLiteral("monitor"));
    } else {
      m_camera.Missed(QStringLiteral("monitor"), QStringLiteral("no record was read"));
    }
    SelectFirstFiad();
    m_camera.Take(m_window, QStringLiteral("main-after-run"));
  }

  // View on the converted program: its listing.
  void ListTheProgram() {
    SelectFirstFiad();
    const int slot = m_window.SelectedSlot(nullptr);
    m_session->m_listing.m_textOnlyMode = false;
    if (slot < 0 ||
        ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                         ListingWorkBuffer(m_session->m_tape), slot) == ListingKind::kNothing) {
      m_camera.Missed(QStringLiteral("listing"), QStringLiteral("no FIAD was converted"));
      return;
    }
    ListingWindow listing(*m_session, &m_window);
    m_camera.Take(listing, QStringLiteral("listing"));
    listing.close();
  }

  // File > Import BASIC Text… on the program as typed: the File menu with
  // the item, the name question as Rename asks it, the main window with the
  // program in its list, and the box a text with a mistake ends in.
  void ImportAProgramText() {
    QMenu* file = m_window.menuBar()->actions().front()->menu();
    file->popup(m_window.mapToGlobal(m_window.menuBar()->geometry().bottomLeft()));
    m_camera.Take(*file, QStringLiteral("menu-file"));
    file->hide();

    if (!WriteText(m_textPath, kCatalogueText) ||
        !WriteText(m_badTextPath, "10 PRINT \"TAPES\nTWENTY PRINT\n")) {
      m_camera.Missed(QStringLiteral("main-import"), QStringLiteral("no text could be written"));
      return;
    }
    {
      // The question as QtDialogs asks it, offering the name from the file.
      QInputDialog name(&m_window);
      name.setWindowTitle(ToDisplay("Enter name for FIAD"));
      name.setLabelText(ToDisplay("Enter new name of FIAD (10 chars max)"));
      name.setTextValue(QStringLiteral("TAPES"));
      m_camera.Take(name, QStringLiteral("import-name"));
      name.hide();
    }
    m_dialogs.OpenNext(m_textPath.toStdString());
    m_window.ImportTextAction()->trigger();
    SelectFirstFiad();
    m_camera.Take(m_window, QStringLiteral("main-import"));

    m_dialogs.OpenNext(m_badTextPath.toStdString());
    m_window.ImportTextAction()->trigger();
    const auto& [title, text] = m_dialogs.LastMessage();
    if (title.empty()) {
      m_camera.Missed(QStringLiteral("import-error"), QStringLiteral("no box was shown"));
      return;
    }
    QMessageBox box(QMessageBox::Information, ToDisplay(title), ToDisplay(text), QMessageBox::Ok,
                    &m_window);
    m_camera.Take(box, QStringLiteral("import-error"));
    box.hide();
    ListALongProtectedProgram();
  }

  // The program as Extended BASIC saves it with the memory expansion, and
  // protected: opened as a FIAD file and viewed, the header box says both.
  void ListALongProtectedProgram() {
    const TokenizedProgram program = TokenizeProgram(kCatalogueText);
    const ProgramFiadBuild built = BuildProgramFiad("TAPESXB", program.m_lines,
                                                    {ProgramForm::kLong, true, std::nullopt, true});
    const std::vector<uint8_t> bytes = FiadFileBytes(built.m_fiad);
    QFile file(m_longPath);
    if (!built.m_outcome || !file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
      m_camera.Missed(QStringLiteral("listing-long"), QStringLiteral("no FIAD could be written"));
      return;
    }
    file.close();
    m_dialogs.OpenNext(m_longPath.toStdString());
    m_window.OpenAction()->trigger();
    const int slot = FindSlotByName(m_session->m_fiads, "TAPESXB");
    m_session->m_listing.m_textOnlyMode = false;
    if (slot < 0 ||
        ShowBasicListing(m_session->m_listing, m_session->m_fiads,
                         ListingWorkBuffer(m_session->m_tape), slot) != ListingKind::kProgram) {
      m_camera.Missed(QStringLiteral("listing-long"), QStringLiteral("the FIAD was not listed"));
      return;
    }
    ListingWindow listing(*m_session, &m_window);
    m_camera.Take(listing, QStringLiteral("listing-long"));
    listing.close();
  }

  static bool WriteText(const QString& path, const char* text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(text) == static_cast<qint64>(std::strlen(text));
  }

  // Start with Debug ticked on the worn tape, the Debug window from the
  // Project menu on what it captured, and the bit recognition window on the
  // record the dropout spoilt.
  void DebugTheWornTape() {
    OpenRecording(m_wornPath);
    m_window.StatusBox()->setChecked(false);
    m_window.MonitorBox()->setChecked(false);
    m_window.DebugBox()->setChecked(true);
    // The run ends in the Debug window, modal: OK keeps the capture.
    QTimer answer;
    answer.setInterval(kWatchMs);
    QObject::connect(&answer, &QTimer::timeout, [] {
      if (auto* debug = qobject_cast<DebugWindow*>(QApplication::activeModalWidget())) {
        debug->OkButton()->click();
      }
    });
    answer.start();
    m_window.StartButton()->click();
    answer.stop();
    m_window.DebugBox()->setChecked(false);

    {
      DebugWindow debug(*m_session, Host(), m_dialogs, false, &m_window);
      SelectRecord(debug, kWornRecord);
      m_camera.Take(debug, QStringLiteral("debug"));
      debug.hide();
    }

    WavReader wav;
    if (!OpenBitRecognition(RepairBenchOf(*m_session), Host(), wav, m_session->m_run.Recording(),
                            kWornRecord)) {
      m_camera.Missed(QStringLiteral("bit-recognition"),
                      QStringLiteral("the recording could not be opened"));
      return;
    }
    {
      BitRecognitionWindow bits(*m_session, wav, &m_window);
      m_camera.Take(bits, QStringLiteral("bit-recognition"));
      bits.hide();
    }
    wav.Close();
  }

  void RecoverTheWornTape() {
    m_window.RecoverAction()->trigger();
    if (TapeMapWindow* map = m_window.TapeMap()) {
      m_camera.Take(*map, QStringLiteral("tape-map"));
      // The worn record clicked, and the view zoomed in on it.
      TapeTimelineView* timeline = map->Timeline();
      map->ShowRecord(0, kWornRecord - 1);
      const double at = timeline->XOf(timeline->RecordSeconds(0, kWornRecord - 1));
      timeline->ZoomBy(8.0, at);
      m_camera.Take(*map, QStringLiteral("tape-map-zoomed"));
      map->hide();
    } else {
      m_camera.Missed(QStringLiteral("tape-map"), QStringLiteral("Recover showed no tape map"));
    }
  }

  // Start on the worn tape without Debug: a record stays BAD, and the line
  // under the converter says what to try.
  void ConvertTheWornTape() {
    OpenRecording(m_wornPath);
    m_window.StartButton()->click();  // returns when the run has ended
    if (m_window.HintLabel()->isHidden()) {
      m_camera.Missed(QStringLiteral("main-hint"), QStringLiteral("the run left no hint"));
      return;
    }
    m_camera.Take(m_window, QStringLiteral("main-hint"));
    // Made larger by the user: the list and the log take the room.
    const QSize first = m_window.size();
    m_window.resize(first.width() * 8 / 5, first.height() * 3 / 2);
    m_camera.Take(m_window, QStringLiteral("main-grown"));
    m_window.resize(first);
  }

  // A disk image of a program, a text file and an Extended BASIC program in
  // its long form, opened into an emptied list; then File > Save to Disk
  // Image's question for a new image.
  void OpenADiskImage() {
    while (!m_session->m_fiads.m_items.empty()) DeleteFiad(m_session->m_fiads, Host(), 0);
    m_window.RefreshFiadList();
    DiskImage disk = BlankDisk(*FindGeometry("DSDD"), "GAMES");
    Fiad program = CatalogueProgram();
    AddDiskFile(disk, program, false);
    program.m_name = "MARQUEE";
    program.m_flags = FileFlags(FileFlags::kProgram | FileFlags::kProtected);
    AddDiskFile(disk, program, false);
    AddDiskFile(disk, TextFile("README", 80, 12), false);
    Fiad loader = TextFile("LOADER", 254, 30);
    loader.m_flags = FileFlags(FileFlags::kVariable | FileFlags::kInternal);
    loader.m_recordsPerSector = 1;
    AddDiskFile(disk, loader, false);
    if (const Outcome written = WriteDiskImageFile(disk, m_diskPath, true); !written) {
      m_camera.Missed(QStringLiteral("main-disk"), QString::fromStdString(written.Message()));
      return;
    }
    m_dialogs.OpenNext(m_diskPath);
    m_window.OpenAction()->trigger();
    SelectFirstFiad();
    m_camera.Take(m_window, QStringLiteral("main-disk"));

    DiskImageDialog question(
        DiskSaveQuestion{"new.dsk", false, "README",
                         static_cast<int>(m_session->m_fiads.m_items.size()), "NEW"},
        &m_window);
    m_camera.Take(question, QStringLiteral("disk-save"));
    question.hide();

    // The table made wide enough for every column, two rows selected, then
    // a name being typed in place (F2).
    const QSize first = m_window.size();
    m_window.resize(first.width() * 2, first.height() * 3 / 2);
    m_window.FiadListBox()->SelectRows({0, 2});
    m_camera.Take(m_window, QStringLiteral("main-table"));
    DiskImageDialog several(
        DiskSaveQuestion{"new.dsk", false, "LOADER and MARQUEE",
                         static_cast<int>(m_session->m_fiads.m_items.size()), "NEW", 2},
        &m_window);
    m_camera.Take(several, QStringLiteral("disk-save-several"));
    several.hide();
    m_window.FiadListBox()->setCurrentRow(1);
    m_window.FiadListBox()->edit(m_window.FiadListBox()->currentIndex());
    m_camera.Take(m_window, QStringLiteral("main-rename"));
    m_window.FiadListBox()->setFocus();  // the editor closes without a change
    m_window.resize(first);

    // Save All into a folder that holds files of those names.
    const std::unique_ptr<QMessageBox> clash =
        ClashBox(&m_window, "Tavlin - Files Exist",
                 MainWindow::ClashQuestionText("/home/ti/tapes", {"README.FIAD", "README.TXT"}));
    m_camera.Take(*clash, QStringLiteral("save-all-clash"));
    clash->hide();

    // Save As of several FIADs as recordings: one tape or one each; then the
    // chooser of the tape's forms.
    const std::unique_ptr<QMessageBox> tape =
        TapeBox(&m_window, "Tavlin - Save As Tape", MainWindow::TapeQuestionText(3));
    m_camera.Take(*tape, QStringLiteral("save-as-tape-question"));
    tape->hide();
    const std::unique_ptr<QFileDialog> chooser = ReplacingSaveChooser(
        &m_window, "Tavlin - Save 3 FIADs as One Tape",
        (std::filesystem::path(m_diskPath).parent_path() / "LOADER.wav").string(),
        MainWindow::TapeChooserFilter(), 1);
    chooser->setOption(QFileDialog::DontUseNativeDialog);
    m_camera.Take(*chooser, QStringLiteral("save-as-tape-chooser"));
    chooser->hide();

    // A Delete, and the Edit menu that can take it back; then taken back.
    m_window.FiadListBox()->setCurrentRow(0);
    m_window.DeleteButton()->click();
    QMenu* edit = m_window.menuBar()->actions().at(1)->menu();
    edit->popup(m_window.mapToGlobal(
        m_window.menuBar()->actionGeometry(m_window.menuBar()->actions().at(1)).bottomLeft()));
    m_camera.Take(*edit, QStringLiteral("menu-edit"));
    edit->hide();
    // The Project menu: Recover and Recover with Another Take among its items.
    QMenu* project = m_window.menuBar()->actions().at(2)->menu();
    project->popup(m_window.mapToGlobal(
        m_window.menuBar()->actionGeometry(m_window.menuBar()->actions().at(2)).bottomLeft()));
    m_camera.Take(*project, QStringLiteral("menu-project"));
    project->hide();
    m_window.UndoAction()->trigger();
  }

  // A DIS/VAR file of `sectors` sectors of lines of text.
  static Fiad TextFile(const char* name, int recordLength, int sectors) {
    Fiad fiad;
    fiad.m_name = name;
    fiad.m_kind = FiadHeaderKind::Tifiles;
    fiad.m_flags = FileFlags(FileFlags::kVariable);
    fiad.m_recordsPerSector = 256 / (recordLength + 1);
    fiad.m_recordLength = recordLength;
    fiad.m_sectors = sectors;
    fiad.m_level3Records = sectors;
    fiad.m_data.assign(static_cast<size_t>(sectors) * kSectorBytes, 0);
    return fiad;
  }

  // The dialogs, each opened as its command opens it but not modally.
  // Capture over a sound card in memory that plays the clean tape four times
  // as fast as it ran: the window is photographed while records come in;
  // then Play sends the first FIAD back.
  void CaptureAndPlay() {
    AudioFile audio;
    std::unique_ptr<ChannelSource> source;
    if (!audio.Open(m_cleanPath) || !audio.OpenChannel(0, source)) {
      m_camera.Missed(QStringLiteral("capture"), QStringLiteral("the clean tape does not open"));
      return;
    }
    MemoryCaptureScript script;
    script.m_format = {audio.Format().m_rate, 1};
    script.m_pace = 4;
    std::vector<float> block(4096);
    while (const size_t got = source->Read(block)) {
      for (size_t k = 0; k < got; ++k) {
        // At two thirds of full scale, as a line input that is set well.
        script.m_frames.push_back(static_cast<int16_t>(block[k] * 0.66f * 32767));
      }
    }
    auto played = std::make_shared<MemoryPlayed>();
    m_window.SetSoundConnector([script, played](std::unique_ptr<SoundSystem>& system) {
      auto sound = std::make_unique<MemorySound>();
      DeviceInfo input;
      input.m_name = "alsa_input.usb-deck.analog-stereo";
      input.m_description = "USB Audio CODEC";
      sound->AddInput(input, script);
      DeviceInfo output;
      output.m_name = "alsa_output.pci.analog-stereo";
      output.m_description = "Built-in Audio Analog Stereo";
      sound->AddOutput(output, 1, played);
      system = std::move(sound);
      return Outcome::Ok();
    });
    m_window.CaptureAction()->trigger();
    CaptureWindow* capture = m_window.Capture();
    capture->MasterField()->setText(QFileInfo(QString::fromStdString(m_cleanPath))
                                        .dir()
                                        .filePath(QStringLiteral("capture-20240501-153012.flac")));
    const size_t logFrom = m_session->m_log.Text().size();
    capture->RecordButton()->click();
    QElapsedTimer clock;
    clock.start();
    while (capture->Recording() &&
           m_session->m_log.Text().find("Rec #6 ", logFrom) == std::string::npos &&
           clock.elapsed() < 30000) {
      Settle(kWatchMs);
    }
    m_camera.Take(*capture, QStringLiteral("capture"));
    m_camera.Take(m_window, QStringLiteral("main-capturing"));
    capture->RecordButton()->click();
    while (capture->Recording() && clock.elapsed() < 60000) Settle(kWatchMs);
    capture->hide();
    QFile::remove(capture->MasterField()->text());

    SelectFirstFiad();
    m_window.PlayAction()->trigger();
    PlayWindow* play = m_window.Player();
    play->PlayButton()->click();
    Settle(1500);
    m_camera.Take(*play, QStringLiteral("play"));
    play->PlayButton()->click();
    while (play->Playing()) Settle(kWatchMs);
    play->hide();
  }

  void OpenTheSmallWindows() {
    {
      TuningDialog tuning(m_session->m_settings, &m_window);
      m_camera.Take(tuning, QStringLiteral("tuning"));
    }
    {
      OptionsDialog options(*m_session, Host(), &m_window);
      m_camera.Take(options, QStringLiteral("options"));
    }
    {
      FileTypeWindow fileType(&m_window);
      m_camera.Take(fileType, QStringLiteral("file-type"));
      fileType.hide();
    }
    {
      // Save As to a WAV, a third of the way through.
      const int maximum = 64 * TapeRecords(CatalogueProgram());
      ProgressWindow progress(QStringLiteral("Saving Wav"), maximum, &m_window);
      progress.SetValue(maximum / 3);
      m_camera.Take(progress, QStringLiteral("progress"));
      progress.hide();
    }
    {
      // Recover and the conversion of a recording: the file, the time left, Cancel.
      ProgressWindow progress(QStringLiteral("Tavlin - Recover"), 100, &m_window, true,
                              QStringLiteral("side-a of the club's tape box.flac"));
      progress.SetValue(40);
      m_camera.Take(progress, QStringLiteral("progress-cancellable"));
      progress.hide();
    }
    {
      // A refused file, as Open shows it through QtDialogs::Message.
      const std::string junk = m_wornPath + ".bin";
      if (FILE* file = std::fopen(junk.c_str(), "wb")) {
        std::fputs("This is a shopping list, not a tape.", file);
        std::fclose(file);
      }
      const OpenResult refused = TestOpenFile(junk);
      QMessageBox box(QMessageBox::Warning, ToDisplay(std::string(kFileErrorTitle)),
                      ToDisplay(refused.m_message), QMessageBox::Ok, &m_window);
      m_camera.Take(box, QStringLiteral("file-error"));
      box.hide();
    }
    {
      // Help > About shows this box through QtDialogs::Message.
      QMessageBox about(QMessageBox::Information, ToDisplay("Tavlin - About"),
                        ToDisplay(m_window.AboutText()), QMessageBox::Ok, &m_window);
      m_camera.Take(about, QStringLiteral("about"));
      about.hide();
    }
  }

  void OpenRecording(const std::string& path) {
    m_dialogs.OpenNext(path);
    m_window.OpenAction()->trigger();
    if (m_session->m_run.m_wavPath != path) {
      std::fprintf(stderr, "tavlin-screenshots: %s was not loaded\n", path.c_str());
    }
  }

  void SelectFirstFiad() {
    if (m_window.FiadListBox()->count() > 0) m_window.FiadListBox()->setCurrentRow(0);
  }

  static void SelectRecord(DebugWindow& debug, int record) {
    QTreeWidget* list = debug.RecordList();
    if (record <= list->topLevelItemCount()) list->setCurrentItem(list->topLevelItem(record - 1));
  }

  Camera& m_camera;
  std::string m_cleanPath;
  std::string m_wornPath;
  std::string m_diskPath;
  QString m_textPath;
  QString m_badTextPath;
  QString m_longPath;
  std::unique_ptr<Session> m_session = CreateSession();
  TourDialogs m_dialogs;
  // A fresh profile every time: the program is in test mode, so this is a
  // folder of its own, and it is emptied before the main window reads it (the
  // runs of one script share it, and windows remember their sizes).
  Preferences m_preferences;
  bool m_fresh = (m_preferences.Clear(), true);
  MainWindow m_window{*m_session, m_dialogs, m_preferences};
};

}  // namespace

}  // namespace tavlin::shots

// A dark desktop: the Fusion style with a palette of light text on dark grey,
// as dark themes give it.
void UseDarkTheme() {
  QApplication::setStyle(QStringLiteral("Fusion"));
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 48));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(30, 30, 32));
  dark.setColor(QPalette::AlternateBase, QColor(50, 50, 54));
  dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
  dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::Button, QColor(55, 55, 58));
  dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  dark.setColor(QPalette::BrightText, QColor(255, 90, 90));
  dark.setColor(QPalette::Highlight, QColor(60, 120, 200));
  dark.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
  dark.setColor(QPalette::Link, QColor(110, 170, 255));
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    dark.setColor(QPalette::Disabled, role, QColor(130, 130, 130));
  }
  QApplication::setPalette(dark);
}

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const bool dark = argc == 3 && std::string_view(argv[1]) == "--dark";
  if (argc != 2 && !dark) {
    std::fprintf(stderr, "usage: tavlin-screenshots [--dark] FOLDER\n");
    return 2;
  }
  if (dark) UseDarkTheme();
  tavlin::SetProgramIdentity();
  // A fresh profile: nothing of the user's settings is read or written.
  QStandardPaths::setTestModeEnabled(true);
  QApplication::setQuitOnLastWindowClosed(false);
  // The desktop program's font (src/app/main.cpp), so the pictures show what
  // its users see.
  QFont font = QApplication::font();
  font.setPointSize(8);
  QApplication::setFont(font);

  const QString folder = QString::fromLocal8Bit(argv[argc - 1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "tavlin-screenshots: cannot make %s\n", argv[argc - 1]);
    return 1;
  }
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    std::fprintf(stderr, "tavlin-screenshots: no temporary folder\n");
    return 1;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  std::printf("%s: device pixel ratio %.2f, %.0f dpi\n", argv[argc - 1], screen->devicePixelRatio(),
              screen->logicalDotsPerInch());

  tavlin::shots::Camera camera(folder);
  {
    tavlin::shots::Tour tour(camera, scratch);
    if (!tour.MakeRecordings()) return 1;
    tour.Run();
  }
  std::printf("%d pictures, %d missing\n", camera.Taken(), camera.Failures());
  return camera.Failures() == 0 ? 0 : 1;
}
