// The baseline of bench_panel_startup: a bare Qt Widgets window, shown at
// once, until it is told to go (SIGTERM).
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.resize(781, 671);  // the panel's size
  window.show();
  return app.exec();
}
