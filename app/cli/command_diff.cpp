// `qlm6610 diff A [B]`: two snapshots, or a snapshot and the chip, compared
// field by field. Exit 0 when equal, 1 when they differ, 2 on trouble, as
// diff(1) has it.
#include "field_diff.h"
#include "field_text.h"
#include "read_failures.h"
#include "snapshot.h"
#include "tool_command.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

// Compares two sets of register values and prints one line for each field that differs. The left
// side comes from the first file; the right side comes from a second file or, with one file, from
// the chip. Both end up as a Reading, so one comparison serves either case. run() indexes
// files_[0] without a test and so relies on check() having passed first.
class DiffCommand final : public ToolCommand {
 public:
  const char* name() const override { return "diff"; }
  const char* summary() const override {
    return "compare two snapshots, or a snapshot with the chip, field by field";
  }

  void add_options(CLI::App& command) override {
    command.add_option("files", files_, "snapshots; with one, the chip is the second")
        ->option_text("A [B]");
    command.add_flag("--all", all_,
                     "also the status fields the chip sets itself (faults, class, detection)");
    command.footer(
        "Compares the chip's identity and the fields of the four control registers, or with\n"
        "--all every named field. One line per difference: FIELD: A -> B. Exit status 0 when\n"
        "equal, 1 when different, 2 on trouble (a bad file, a chip that cannot be read).");
  }

  std::string check() override {
    return files_.size() == 1 || files_.size() == 2 ? "" : "diff needs one or two snapshot files";
  }

  int run(ToolSession& session) override {
    // kExitFailure is the answer "they differ" here, so trouble needs another status. It is set
    // before connect(), whose status run() hands on unchanged.
    session.set_trouble_status(kExitUsage);
    std::string error;
    const std::optional<Snapshot> a = load_snapshot(files_[0], error);
    if (!a) return session.fail(kExitUsage, error);
    Reading b;
    if (files_.size() == 2) {
      const std::optional<Snapshot> second = load_snapshot(files_[1], error);
      if (!second) return session.fail(kExitUsage, error);
      b = reading_of(*second);
    } else {
      // The snapshot's address is only a default, and it has to be in place before connect().
      session.use_address_unless_given(a->address);
      if (const int status = session.connect(); status != kExitOk) return status;
      b = session.read_module();
      // One failed read refuses the whole comparison: a byte that was not read would otherwise
      // show up as a difference, or hide one.
      if (const std::string failures = describe_failed_reads(b); !failures.empty())
        return session.fail(kExitUsage, failures);
    }
    const auto differences = field_differences(reading_of(*a), b,
                                               all_ ? DiffScope::kAllFields : DiffScope::kConfiguration);
    std::string lines;
    for (const FieldDifference& d : differences) {
      lines += d.field.name() + ": " + field_value_text(*d.field.field, d.a) + " -> " +
               field_value_text(*d.field.field, d.b) + "\n";
      // The same difference as data, with a and b on the same sides as in the printed line.
      session.add_result({{"field", d.field.name()},
                          {"a", field_value_json(*d.field.field, d.a)},
                          {"b", field_value_json(*d.field.field, d.b)}});
    }
    session.out().write(lines);
    return differences.empty() ? kExitOk : kExitFailure;
  }

 private:
  std::vector<std::string> files_;
  bool all_ = false;
};

}  // namespace

std::unique_ptr<ToolCommand> make_diff_command() { return std::make_unique<DiffCommand>(); }

}  // namespace qlm::tool
