// Tavlin's desktop program: the session with its start-up values, one main
// window over it, and the event loop until the window closes. Files named on
// the command line open as Open opens them, one after another.
#include <QApplication>
#include <QFont>
#include <QStringList>
#include <cstdio>
#include <string_view>

#include "Dialogs.h"
#include "MainWindow.h"
#include "Preferences.h"
#include "TavlinVersion.h"
#include "session/Session.h"

int main(int argc, char** argv) {
  // --version is answered before QApplication, which would want a display.
  for (int k = 1; k < argc && std::string_view(argv[k]) != "--"; ++k) {
    if (std::string_view(argv[k]) == "--version") {
      std::printf("tavlin %s\n", tavlin::kTavlinVersion);
      return 0;
    }
  }
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tavlin"));
  QCoreApplication::setApplicationName(QStringLiteral("tavlin"));
  // The main window ends the program even while another window is open.
  QApplication::setQuitOnLastWindowClosed(false);
  // The windows are laid out in small pixel boxes: a desktop's small UI font.
  QFont font = QApplication::font();
  font.setPointSize(8);
  QApplication::setFont(font);

  // What is left of the command line once Qt took its own options.
  QStringList files;
  bool resetSettings = false;
  bool optionsEnded = false;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype k = 1; k < args.size(); ++k) {
    if (!optionsEnded && args[k] == QLatin1String("--")) {
      optionsEnded = true;
    } else if (!optionsEnded && args[k] == QLatin1String("--reset-settings")) {
      resetSettings = true;
    } else if (!optionsEnded && args[k].startsWith(QLatin1Char('-'))) {
      std::fprintf(stderr,
                   "tavlin: unknown option %s\nusage: tavlin [--reset-settings] [FILE...]\n",
                   qPrintable(args[k]));
      return 2;
    } else {
      files << args[k];
    }
  }

  tavlin::Preferences preferences;
  if (resetSettings) preferences.Clear();

  // The stores with their start-up values, the templates loaded.
  std::unique_ptr<tavlin::Session> session = tavlin::CreateSession();
  tavlin::QtDialogs dialogs;
  tavlin::MainWindow window(*session, dialogs, preferences);
  dialogs.SetParent(&window);
  QObject::connect(&window, &tavlin::MainWindow::Closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  window.show();
  for (const QString& file : files) window.OpenPath(tavlin::FromQtPath(file));
  return app.exec();
}
