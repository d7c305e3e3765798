// What the desktop program's Start costs beside the command line's on the
// same recording (the 31-minute tape of BenchRecording.h, from a file whose
// pages are in the page cache): the whole process's CPU time from Start to
// "End of Wav File", with the Status window closed and open. Runs offscreen
// (QT_QPA_PLATFORM=offscreen unless the environment says otherwise); the run
// polls the window 118,000 times, so the difference to the command line over
// that count is what one poll costs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "../BenchRecording.h"
#include "ConsoleHost.h"
#include "Dialogs.h"
#include "MainWindow.h"
#include "Preferences.h"
#include "session/Conversion.h"
#include "session/Session.h"

namespace tavlin {
namespace {

// Every question is answered as cancelled; a run without Debug asks none.
class QuietDialogs : public Dialogs {
 public:
  std::string OpenFile(const std::string&, const std::string&, const std::string&, int) override {
    return {};
  }
  std::string SaveFile(const std::string&, const std::string&, const std::string&, int) override {
    return {};
  }
  std::string SaveFileAskingReplace(const std::string&, const std::string&, const std::string&,
                                    int) override {
    return {};
  }
  std::string Folder(const std::string&, const std::string&) override { return {}; }
  void Message(const std::string&, const std::string&) override { ++m_messages; }
  bool YesNo(const std::string&, const std::string&) override { return false; }
  std::optional<std::string> InputText(const std::string&, const std::string&,
                                       const std::string&) override {
    return std::nullopt;
  }
  UnsavedChoice AskUnsaved(const std::string&, const std::string&) override {
    return UnsavedChoice::Cancel;
  }
  ClashChoice AskClash(const std::string&, const std::string&) override {
    return ClashChoice::Cancel;
  }
  TapeChoice AskTape(const std::string&, const std::string&) override { return TapeChoice::Cancel; }
  FileTypeChoice AskFileType() override { return FileTypeChoice::Fiad; }
  std::optional<DiskSaveChoice> AskDiskSave(const DiskSaveQuestion&) override {
    return std::nullopt;
  }
  bool OpenDocument(const std::string&, std::function<void()>) override { return false; }

  int m_messages = 0;
};

void Finish(benchmark::State& state, int files) {
  if (files != bench::kTapeCopies) state.SkipWithError("not every file on the tape was decoded");
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bench::ProgramTape().size()));
}

// Start pressed in the main window; arg 1 ticks the Status box first.
void BM_GuiStart(benchmark::State& state) {
  if (!bench::WriteProgramTapeFile()) {
    state.SkipWithError("the recording could not be written");
    return;
  }
  const bool status = state.range(0) != 0;
  int files = 0;
  bool logShown = true;
  for (auto _ : state) {
    state.PauseTiming();
    const std::unique_ptr<Session> session = CreateSession();
    QuietDialogs dialogs;
    // A fresh profile: the run is timed with the start-up settings.
    const QTemporaryDir profile;
    Preferences preferences(profile.filePath(QStringLiteral("tavlin.ini")));
    auto window = std::make_unique<MainWindow>(*session, dialogs, preferences);
    window->show();
    QCoreApplication::processEvents();
    session->m_run.m_wavPath = bench::ProgramTapePath();
    window->ApplyEnablingRules();
    window->StatusBox()->setChecked(status);
    state.ResumeTiming();

    window->RunConversionNow();

    state.PauseTiming();
    files = session->m_run.m_filesFinished;
    logShown = logShown && window->LogBox()->toPlainText() == ToDisplay(session->m_log.Text());
    window.reset();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  if (!logShown) state.SkipWithError("the log box does not show the log");
  Finish(state, files);
  state.SetLabel(status ? "Status open" : "windows closed");
}
BENCHMARK(BM_GuiStart)
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The command line's run: its console host, the log and the bar going
// nowhere (not a terminal, as when the output is redirected).
void BM_CliStart(benchmark::State& state) {
  if (!bench::WriteProgramTapeFile()) {
    state.SkipWithError("the recording could not be written");
    return;
  }
  std::FILE* nowhere = std::fopen("/dev/null", "w");
  if (nowhere == nullptr) {
    state.SkipWithError("/dev/null cannot be opened");
    return;
  }
  const cli::Streams io{nowhere, nowhere};
  int files = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::unique_ptr<Session> session = CreateSession();
    session->m_run.m_wavPath = bench::ProgramTapePath();
    cli::ConsoleHost host(io);
    state.ResumeTiming();
    files = RunConversion(*session, host).m_filesFinished;
    std::fflush(nowhere);
  }
  std::fclose(nowhere);
  Finish(state, files);
}
BENCHMARK(BM_CliStart)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tavlin

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
