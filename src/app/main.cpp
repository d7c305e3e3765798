// Tavlin's desktop program: the session with its start-up values, one main
// window over it, and the event loop until the window closes. Files named on
// the command line open as Open opens them, one after another.
//
// The command line is read before Qt starts, since Qt needs a display: --help,
// --version and a wrong option are answered without one.
#include <QApplication>
#include <QFont>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Dialogs.h"
#include "MainWindow.h"
#include "Preferences.h"
#include "ProgramIdentity.h"
#include "TavlinVersion.h"
#include "session/Session.h"

namespace {

constexpr std::string_view kUsage =
    "usage: tavlin [--reset-settings] [--] [FILE...]\n"
    "       tavlin --help | --version\n"
    "\n"
    "Tavlin converts TI-99/4A cassette recordings to FIAD files and back. Each\n"
    "FILE (a recording, a FIAD file, a disk image or a BASIC program text) is\n"
    "opened as File > Open opens it.\n"
    "\n"
    "  --reset-settings  start with every setting at its default\n"
    "  --help            print this text\n"
    "  --version         print the version\n"
    "  --                end the options (a FILE may then start with -)\n"
    "\n"
    "Qt's own options (-platform, -style, ...) are passed on to Qt.\n";

// The options Qt takes for itself, with one or two dashes; those marked take
// the next argument as their value (or "=value").
struct QtOption {
  std::string_view m_name;
  bool m_value;
};
constexpr std::array<QtOption, 20> kQtOptions = {{
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"session", true},
    {"display", true},
    {"geometry", true},
    {"style", true},
    {"stylesheet", true},
    {"name", true},
    {"title", true},
    {"visual", true},
    {"qmljsdebugger", false},
    {"reverse", false},
    {"widgetcount", false},
    {"nograb", false},
    {"dograb", false},
}};

// What the command line asks for.
struct StartLine {
  bool m_help = false;
  bool m_version = false;
  bool m_resetSettings = false;
  std::vector<std::string> m_files;
  std::string m_error;  // why it is refused; empty when good
};

StartLine ReadStartLine(int argc, char** argv) {
  StartLine line;
  bool optionsEnded = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg(argv[k]);
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      line.m_files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help" || arg == "-h") {
      line.m_help = true;
    } else if (arg == "--version") {
      line.m_version = true;
    } else if (arg == "--reset-settings") {
      line.m_resetSettings = true;
    } else {
      std::string_view name = arg.substr(arg.starts_with("--") ? 2 : 1);
      const size_t equals = name.find('=');
      const bool inlineValue = equals != std::string_view::npos;
      if (inlineValue) name = name.substr(0, equals);
      const QtOption* qt = nullptr;
      for (const QtOption& option : kQtOptions) {
        if (option.m_name == name) qt = &option;
      }
      if (qt == nullptr) {
        if (line.m_error.empty()) line.m_error = "unknown option " + std::string(arg);
      } else if (qt->m_value && !inlineValue) {
        ++k;  // its value, which Qt takes too
      }
    }
  }
  return line;
}

// A text asked for on standard output; 1 when it could not be written.
int Print(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  std::perror("tavlin: cannot write to standard output");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const StartLine line = ReadStartLine(argc, argv);
  if (line.m_help) return Print(std::string(kUsage));
  if (line.m_version) return Print("tavlin " + std::string(tavlin::kTavlinVersion) + "\n");
  if (!line.m_error.empty()) {
    std::fprintf(stderr, "tavlin: %s\n\n%s", line.m_error.c_str(), std::string(kUsage).c_str());
    return 2;
  }

  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tavlin"));
  QCoreApplication::setApplicationName(QStringLiteral("tavlin"));
  tavlin::SetProgramIdentity();
  // The main window ends the program even while another window is open.
  QApplication::setQuitOnLastWindowClosed(false);
  // The windows are laid out in small pixel boxes: a desktop's small UI font.
  QFont font = QApplication::font();
  font.setPointSize(8);
  QApplication::setFont(font);

  tavlin::Preferences preferences;
  if (line.m_resetSettings) preferences.Clear();

  // The stores with their start-up values, the templates loaded.
  std::unique_ptr<tavlin::Session> session = tavlin::CreateSession();
  tavlin::QtDialogs dialogs;
  tavlin::MainWindow window(*session, dialogs, preferences);
  dialogs.SetParent(&window);
  QObject::connect(&window, &tavlin::MainWindow::Closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  window.show();
  // The names as given: a file name need not be in the locale's encoding.
  for (const std::string& file : line.m_files) window.OpenPath(file);
  return app.exec();
}
