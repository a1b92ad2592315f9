#include "log_session.h"

#include "log_file.h"
#include "output_file.h"

namespace qlm {

// A regular file is written through at once, each cycle on disk when the
// call returns. A pipe, FIFO or terminal goes through the output file that
// never makes the panel wait for its reader; other device nodes are refused
// there.
std::unique_ptr<TextOutput> open_log_file(const std::string& path, std::string& error,
                                          LogProblemCallback on_problem) {
  if (!written_through(path)) {
    std::string why;
    std::unique_ptr<OutputFile> output =
        OutputFile::open(path, why, std::move(on_problem), {.name = "log"});
    if (!output) error = "cannot create log file '" + path + "': " + why;
    return output;
  }
  std::unique_ptr<LogFile> file = LogFile::create(path, error);
  if (file) file->set_problem_callback(std::move(on_problem));
  return file;
}

LogSession::LogSession(PanelObservable& form, Hooks hooks, LogOpener opener)
    : form_(form), hooks_(std::move(hooks)), opener_(std::move(opener)) {}

LogSession::~LogSession() {
  if (log_) form_.remove_listener(*log_);
}

bool LogSession::start(const std::string& path, std::string& error) {
  std::unique_ptr<TextOutput> output = opener_(path, error, [this](const std::string& message) {
    problem_ = message;
    if (hooks_.problem) hooks_.problem(message);
  });
  if (!output) return false;
  stop();
  problem_.clear();
  output_ = std::move(output);
  path_ = path;
  if (hooks_.note) hooks_.note("Log started: " + path_);
  // Said after the start, should the header already fail to go out.
  log_ = std::make_unique<MeasurementLog>(form_.controls(), *output_);
  form_.add_listener(*log_);
  return true;
}

void LogSession::stop() {
  if (!log_) return;
  form_.remove_listener(*log_);
  log_.reset();
  output_.reset();
  if (hooks_.note) hooks_.note("Log stopped: " + path_);
  path_.clear();
}

}  // namespace qlm
