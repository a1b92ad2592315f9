// The window runs need a QApplication before the first widget; offscreen,
// also when the build lists the tests (no display there).
#include <gtest/gtest.h>

#include <QApplication>
#include <QString>

namespace {

QtMessageHandler qt_default_handler = nullptr;

// The offscreen platform says this for every jumper box; thousands of boxes
// would bury a failure's report.
void drop_size_hint_notes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (text.contains(QLatin1String("does not support propagateSizeHints"))) return;
  qt_default_handler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qt_default_handler = qInstallMessageHandler(drop_size_hint_notes);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
