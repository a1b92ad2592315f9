// `qlm6610 dump`: a snapshot of the chip as JSON.
#include <filesystem>
#include <memory>
#include <string>

#include "cli_conventions.h"
#include "read_failures.h"
#include "same_file.h"
#include "snapshot.h"
#include "termination_signals.h"
#include "tool_command.h"
#include "tool_exit.h"
#include "whole_file.h"

namespace qlm::tool {

namespace {

// --output and --trace naming one file: the trace would be replaced by the
// snapshot, or the snapshot written into the trace.
bool same_file(const std::string& a, const std::string& b) {
  // An empty path means standard output or no trace, so there is no file to clash over.
  if (a.empty() || b.empty()) return false;
  std::string ignored;
  const std::string end_a = end_of_links(a, ignored), end_b = end_of_links(b, ignored);
  std::error_code failed;
  // weakly_canonical accepts a path whose last part does not exist yet, so /tmp/out.json and
  // /tmp/./out.json match before the file is created.
  if (std::filesystem::weakly_canonical(end_a, failed) == std::filesystem::weakly_canonical(end_b, failed) &&
      !failed)
    return true;
  // Different paths can still lead to one existing file, as hard links do, and comparing names
  // cannot show that.
  return same_existing_file(a, b);
}

class DumpCommand final : public ToolCommand {
 public:
  const char* name() const override { return "dump"; }
  const char* summary() const override {
    return "a snapshot of the chip as JSON: time, address, chip id and the 51 register bytes";
  }
  // A signal during the read leaves no half-made file.
  bool holds_termination_signals() const override { return true; }

  void add_options(CLI::App& command) override {
    cli::add_value(command, "--output", output_, "FILE",
                   "write the snapshot to FILE, only once it is whole (default: standard output);\n"
                   "a file is replaced at once, a pipe or terminal written into");
    command.footer(
        "--output goes where the shell's > would, and nowhere else: a file you could not\n"
        "write is refused. A replaced file keeps its owner, group and mode. A file with\n"
        "other names (hard links), another user's file that you may write, and a file in\n"
        "a folder you may not write are written where they are, through every name, once\n"
        "there is room for the snapshot; /dev/stdout is written into as the shell opened\n"
        "it (>> appends). A failed dump, or one stopped by a signal, leaves the old file\n"
        "and nothing beside it.");
  }

  int run(ToolSession& session) override {
    // Everything about the path is settled before the bus is touched.
    std::unique_ptr<WholeFile> file;
    if (!output_.empty()) {
      if (same_file(output_, session.options().trace_path))
        return session.fail(kExitUsage, "--output '" + output_ + "' is the --trace file");
      std::string why;
      file = WholeFile::prepare(output_, why);
      if (!file) return session.fail(kExitUsage, "cannot create snapshot file '" + output_ + "': " + why);
    }
    if (const int status = session.connect(); status != kExitOk) return status;
    const Reading reading = session.read_module();
    if (const std::string failures = describe_failed_reads(reading); !failures.empty())
      return session.fail(session.trouble_status(), failures + "; no snapshot written");
    // Stopped by a signal: the file beside the path goes with `file`, the
    // program then ends by the signal.
    if (pending_termination_signal()) return kExitFailure;
    const std::string text = snapshot_text(snapshot_of(reading));
    if (!file) {
      session.out().write(text);
      return kExitOk;
    }
    if (std::string why; !file->write(text, why))
      return session.fail(kExitFailure, "cannot write snapshot file '" + output_ + "': " + why);
    return kExitOk;
  }

 private:
  std::string output_;
};

}  // namespace

std::unique_ptr<ToolCommand> make_dump_command() { return std::make_unique<DumpCommand>(); }

}  // namespace qlm::tool
