// csv_rows: each line of standard input a JSON array of up to one text per
// log column (a log row), each written to standard output as one row of the
// measurement log's CSV (the missing fields empty), for Python's csv module to
// read back. `csv_rows --columns`: the number of the log's columns.
#include <nlohmann/json.hpp>

#include <iostream>
#include <string>

#include "log_format.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--columns") {
    std::cout << qlm::kLogColumnCount << '\n';
    return 0;
  }
  std::string line, out;
  while (std::getline(std::cin, line)) {
    const nlohmann::json fields = nlohmann::json::parse(line);
    qlm::LogRow row;
    for (std::size_t i = 0; i < fields.size() && i < row.size(); ++i) row[i] = fields[i].get<std::string>();
    qlm::append_log_line(out, row);
  }
  std::cout << out;
  return std::cout ? 0 : 1;
}
