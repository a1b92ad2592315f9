#pragma once
// The panel's measurement log over a run: started by --log or from the
// telemetry window, stopped from there or when the program ends. At most one
// log runs at a time.
#include <functional>
#include <memory>
#include <string>

#include "form1.h"
#include "measurement_log.h"
#include "text_output.h"

namespace qlm {

using LogProblemCallback = std::function<void(const std::string& message)>;

// Makes the log's output for `path`; nothing (with `error` set, one line) when
// it cannot be created. A later write failure goes to `on_problem`, once.
using LogOpener = std::function<std::unique_ptr<TextOutput>(
    const std::string& path, std::string& error, LogProblemCallback on_problem)>;

// A plain file (LogFile).
std::unique_ptr<TextOutput> open_log_file(const std::string& path, std::string& error,
                                          LogProblemCallback on_problem);

class LogSession {
 public:
  struct Hooks {
    std::function<void(const std::string& text)> note;  // "Log started: PATH", "Log stopped: PATH"
    LogProblemCallback problem;                         // a write failed
  };

  LogSession(PanelObservable& form, Hooks hooks, LogOpener opener = open_log_file);
  ~LogSession();
  LogSession(const LogSession&) = delete;
  LogSession& operator=(const LogSession&) = delete;

  // Creates the file and writes its header; the log running before goes on
  // when the new one cannot be created, else it stops first.
  bool start(const std::string& path, std::string& error);
  void stop();
  bool running() const { return log_ != nullptr; }
  const std::string& path() const { return path_; }
  // The write failure of the running log (or of the last one), empty if none.
  const std::string& problem() const { return problem_; }

 private:
  PanelObservable& form_;
  Hooks hooks_;
  LogOpener opener_;
  std::unique_ptr<TextOutput> output_;
  std::unique_ptr<MeasurementLog> log_;
  std::string path_;
  std::string problem_;
};

}  // namespace qlm
