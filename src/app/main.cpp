// Tavlin's desktop program: the session with its start-up values, one main
// window over it, and the event loop until the window closes.
#include <QApplication>
#include <QFont>
#include <cstdio>
#include <string_view>

#include "Dialogs.h"
#include "MainWindow.h"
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
  // The main window ends the program even while another window is open.
  QApplication::setQuitOnLastWindowClosed(false);
  // The windows are laid out in small pixel boxes: a desktop's small UI font.
  QFont font = QApplication::font();
  font.setPointSize(8);
  QApplication::setFont(font);

  // The stores with their start-up values, the templates loaded.
  std::unique_ptr<tavlin::Session> session = tavlin::CreateSession();
  tavlin::QtDialogs dialogs;
  tavlin::MainWindow window(*session, dialogs);
  dialogs.SetParent(&window);
  QObject::connect(&window, &tavlin::MainWindow::Closed, &app, &QCoreApplication::quit,
                   Qt::QueuedConnection);
  window.show();
  return app.exec();
}
