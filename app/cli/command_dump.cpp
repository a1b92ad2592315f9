// `qlm6610 dump`: a snapshot of the chip as JSON.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "cli_conventions.h"
#include "read_failures.h"
#include "snapshot.h"
#include "tool_command.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

// A snapshot file written through a file beside it, renamed into place once
// whole: a failed dump never leaves half a snapshot behind. The file beside
// it is made before the chip is read, so that a path that cannot be used is
// a usage error that touches no bus.
class SnapshotFile {
 public:
  explicit SnapshotFile(std::string path) : path_(std::move(path)), part_(path_ + ".part") {}
  ~SnapshotFile() {
    if (file_) {
      std::fclose(file_);
      std::remove(part_.c_str());
    }
  }

  bool create(std::string& error) {
    file_ = std::fopen(part_.c_str(), "wb");
    if (!file_) error = "cannot create snapshot file '" + path_ + "': " + std::strerror(errno);
    return file_ != nullptr;
  }

  bool write_whole(const std::string& text, std::string& error) {
    const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size();
    const int write_errno = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) {
      error = "cannot write snapshot file '" + path_ + "': " + std::strerror(written ? errno : write_errno);
      std::remove(part_.c_str());
      return false;
    }
    if (std::rename(part_.c_str(), path_.c_str()) != 0) {
      error = "cannot put snapshot file '" + path_ + "' in place: " + std::strerror(errno);
      std::remove(part_.c_str());
      return false;
    }
    return true;
  }

 private:
  std::string path_, part_;
  std::FILE* file_ = nullptr;
};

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
    std::optional<SnapshotFile> file;
    std::string error;
    if (!output_.empty() && !file.emplace(output_).create(error)) return session.fail(kExitUsage, error);
    if (const int status = session.connect(); status != kExitOk) return status;
    const Reading reading = session.read_module();
    if (const std::string failures = describe_failed_reads(reading); !failures.empty())
      return session.fail(session.trouble_status(), failures + "; no snapshot written");
    const std::string text = snapshot_text(snapshot_of(reading));
    if (!file) {
      session.out().write(text);
      return kExitOk;
    }
    if (!file->write_whole(text, error)) return session.fail(kExitFailure, error);
    return kExitOk;
  }

 private:
  std::string output_;
};

}  // namespace

std::unique_ptr<ToolCommand> make_dump_command() { return std::make_unique<DumpCommand>(); }

}  // namespace qlm::tool
