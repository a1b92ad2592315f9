#include "telemetry_view_loader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <memory>

#include "telemetry_view_entry.h"

namespace qlm {

namespace {

// The module's places, from the program's folder: beside it (the build
// tree), then the installed library folder (QLM_TELEMETRY_MODULE_FROM_BINDIR).
QStringList module_candidates() {
  const QDir bin(QCoreApplication::applicationDirPath());
  return {bin.filePath(QStringLiteral(QLM_TELEMETRY_MODULE_NAME)),
          QDir::cleanPath(bin.filePath(QStringLiteral(QLM_TELEMETRY_MODULE_FROM_BINDIR "/" QLM_TELEMETRY_MODULE_NAME)))};
}

}  // namespace

TelemetryWindowMaker telemetry_view_module(std::string module_path) {
  // Loaded once; the library stays loaded for the program's life (deleting
  // a QLibrary does not unload it): windows made by it may outlive the maker.
  auto library = std::make_shared<std::unique_ptr<QLibrary>>();
  return [module_path, library](TelemetryRecorder& recorder, LogSession* log, std::string& error) -> QWidget* {
    if (!*library) {
      const QStringList candidates =
          module_path.empty() ? module_candidates() : QStringList{QString::fromStdString(module_path)};
      QString tried;
      for (const QString& path : candidates) {
        if (!QFileInfo::exists(path)) {
          tried += (tried.isEmpty() ? "" : ", ") + path + QStringLiteral(" (not there)");
          continue;
        }
        auto lib = std::make_unique<QLibrary>(path);
        if (lib->load()) {
          *library = std::move(lib);
          break;
        }
        tried += (tried.isEmpty() ? "" : ", ") + path + QStringLiteral(": ") + lib->errorString();
      }
      if (!*library) {
        error = "cannot load the telemetry window's module: " + tried.toStdString();
        return nullptr;
      }
    }
    auto make = reinterpret_cast<QlmMakeTelemetryWindow>((*library)->resolve(QLM_TELEMETRY_VIEW_ENTRY));
    if (!make) {
      error = "the telemetry window's module " + (*library)->fileName().toStdString() + " has no " +
              QLM_TELEMETRY_VIEW_ENTRY;
      return nullptr;
    }
    return make(recorder, log);
  };
}

}  // namespace qlm
