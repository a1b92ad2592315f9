// `qlm6610 dump`: a snapshot of the chip as JSON.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli_conventions.h"
#include "read_failures.h"
#include "snapshot.h"
#include "tool_command.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

// Writes `text` to `path` through a file beside it, renamed into place once
// whole: a failed dump never leaves half a snapshot behind.
bool write_whole_file(const std::string& path, const std::string& text, std::string& error) {
  const std::string part = path + ".part";
  std::FILE* file = std::fopen(part.c_str(), "wb");
  if (!file) {
    error = "cannot create " + part + ": " + std::strerror(errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  const int write_errno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    error = "cannot write " + part + ": " + std::strerror(written ? errno : write_errno);
    std::remove(part.c_str());
    return false;
  }
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    error = "cannot rename " + part + " to " + path + ": " + std::strerror(errno);
    std::remove(part.c_str());
    return false;
  }
  return true;
}

class DumpCommand final : public ToolCommand {
 public:
  const char* name() const override { return "dump"; }
  const char* summary() const override {
    return "a snapshot of the chip as JSON: time, address, chip id and the 51 register bytes";
  }

  void add_options(CLI::App& command) override {
    cli::add_value(command, "--output", output_, "FILE",
                   "write the snapshot to FILE, only once it is whole (default: standard output)");
  }

  int run(ToolSession& session) override {
    if (const int status = session.connect(); status != kExitOk) return status;
    const Reading reading = session.read_module();
    if (const std::string failures = describe_failed_reads(reading); !failures.empty())
      return session.fail(session.trouble_status(), failures + "; no snapshot written");
    const std::string text = snapshot_text(snapshot_of(reading));
    if (output_.empty()) {
      session.out().write(text);
      return kExitOk;
    }
    std::string error;
    if (!write_whole_file(output_, text, error)) return session.fail(kExitFailure, error);
    return kExitOk;
  }

 private:
  std::string output_;
};

}  // namespace

std::unique_ptr<ToolCommand> make_dump_command() { return std::make_unique<DumpCommand>(); }

}  // namespace qlm::tool
