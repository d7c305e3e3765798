// tavlin-screenshots: opens every window of the desktop program with the
// content a user meets (a recording converted, a program listed, a worn tape
// debugged and recovered) and saves a picture of each into the folder given.
// scripts/screenshots runs it at 100 % and at 200 % under Xvfb.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <memory>
#include <optional>

#include "BitRecognitionWindow.h"
#include "Camera.h"
#include "DebugWindow.h"
#include "Dialogs.h"
#include "FileTypeWindow.h"
#include "ListingWindow.h"
#include "MainWindow.h"
#include "MonitorWindow.h"
#include "OptionsDialog.h"
#include "Preferences.h"
#include "ProgressWindow.h"
#include "QtHost.h"
#include "StatusWindow.h"
#include "TapeMapWindow.h"
#include "TourDialogs.h"
#include "TourRecordings.h"
#include "TuningDialog.h"
#include "debug/DebugCapture.h"
#include "debug/RecordRepair.h"
#include "decode/WavReader.h"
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
        m_wornPath(scratch.filePath(QStringLiteral("worn.wav")).toStdString()) {}

  bool MakeRecordings() {
    const FiadSlot program = CatalogueProgram();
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
    DebugTheWornTape();
    RecoverTheWornTape();
    ConvertTheWornTape();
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
  }

  // The dialogs, each opened as its command opens it but not modally.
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
      const int maximum = 64 * WavRecordCount(CatalogueProgram());
      ProgressWindow progress(QStringLiteral("Saving Wav"), maximum, &m_window);
      progress.SetValue(maximum / 3);
      m_camera.Take(progress, QStringLiteral("progress"));
      progress.hide();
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
  std::unique_ptr<Session> m_session = CreateSession();
  TourDialogs m_dialogs;
  // A fresh profile every time (the program is in test mode, so this is a
  // folder of its own, emptied first).
  Preferences m_preferences;
  MainWindow m_window{*m_session, m_dialogs, m_preferences};
};

}  // namespace

}  // namespace tavlin::shots

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tavlin-screenshots FOLDER\n");
    return 2;
  }
  // A fresh profile: nothing of the user's settings is read or written.
  QStandardPaths::setTestModeEnabled(true);
  QApplication::setQuitOnLastWindowClosed(false);
  // The desktop program's font (src/app/main.cpp), so the pictures show what
  // its users see.
  QFont font = QApplication::font();
  font.setPointSize(8);
  QApplication::setFont(font);

  const QString folder = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "tavlin-screenshots: cannot make %s\n", argv[1]);
    return 1;
  }
  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    std::fprintf(stderr, "tavlin-screenshots: no temporary folder\n");
    return 1;
  }
  const QScreen* screen = QGuiApplication::primaryScreen();
  std::printf("%s: device pixel ratio %.2f, %.0f dpi\n", argv[1], screen->devicePixelRatio(),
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
