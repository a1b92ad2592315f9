/*
 * Turns two command-line switches into one output format. format() prefers JSON when both are set,
 * so check() has to be consulted first to refuse that pair.
 */
#include "output_format.h"

namespace qlm::tool {

void OutputFormatOptions::add_to(CLI::App& command, const char* json_help, const char* csv_help) {
  command.add_flag("--json", json_, json_help);
  command.add_flag("--csv", csv_, csv_help);
}

std::string OutputFormatOptions::check() const {
  return json_ && csv_ ? "--json and --csv cannot be used together" : "";
}

OutputFormat OutputFormatOptions::format() const {
  return json_ ? OutputFormat::kJson : csv_ ? OutputFormat::kCsv : OutputFormat::kTable;
}

}  // namespace qlm::tool
