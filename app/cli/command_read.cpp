// `qlm6610 read`: one read cycle, decoded with physical units.
#include "output_format.h"
#include "read_failures.h"
#include "reading_csv.h"
#include "reading_json.h"
#include "reading_table.h"
#include "tool_command.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

class ReadCommand final : public ToolCommand {
 public:
  const char* name() const override { return "read"; }
  const char* summary() const override {
    return "read the chip once: the panel's 51 reads, decoded with physical units";
  }

  void add_options(CLI::App& command) override {
    format_.add_to(command, "one JSON object (failed reads as null)",
                   "the panel's measurement log: a header and one row per port");
  }
  std::string check() override { return format_.check(); }

  int run(ToolSession& session) override {
    if (const int status = session.connect(); status != kExitOk) return status;
    const Reading reading = session.read_module();
    const std::string failures = describe_failed_reads(reading);
    switch (format_.format()) {
      case OutputFormat::kJson:
        session.out().write(json_line(reading_json(reading)));
        break;
      // Stale bytes would pass for values in a table or a CSV row: a reading
      // with failed reads is shown only in JSON, where they are null.
      case OutputFormat::kCsv:
        if (failures.empty()) session.out().write(csv_header() + reading_csv_rows(reading));
        break;
      case OutputFormat::kTable:
        if (failures.empty()) session.out().write(reading_table(reading));
        break;
    }
    if (!failures.empty()) return session.fail(session.trouble_status(), failures);
    return kExitOk;
  }

 private:
  OutputFormatOptions format_;
};

}  // namespace

std::unique_ptr<ToolCommand> make_read_command() { return std::make_unique<ReadCommand>(); }

}  // namespace qlm::tool
