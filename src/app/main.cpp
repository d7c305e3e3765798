// Tavlin's desktop program: one main window over the core.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Tavlin 0.97b");
  window.show();
  return app.exec();
}
