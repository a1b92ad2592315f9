#pragma once
// The --json and --csv switches that `read` and `watch` share: a table for a
// person by default.
#include <CLI/CLI.hpp>
#include <string>

namespace qlm::tool {

enum class OutputFormat { kTable, kJson, kCsv };

class OutputFormatOptions {
 public:
  void add_to(CLI::App& command, const char* json_help, const char* csv_help);
  // The usage error's line when both were given, else "".
  std::string check() const;
  OutputFormat format() const;

 private:
  bool json_ = false;
  bool csv_ = false;
};

}  // namespace qlm::tool
