#pragma once
// One tool command run against a chip of the test's making, as the program
// runs it, with what it printed and its exit status.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_adapter.h"
#include "forwarding_adapter.h"
#include "line_output.h"
#include "tool_command_line.h"
#include "tool_session.h"

namespace qlm::tool::test_run {

struct Outcome {
  int status;
  std::string out, err;
};

// `args`: the command and its options; `prepare` sees the session first.
inline Outcome run_command(qlm::test::FakeAdapter& chip, const std::vector<std::string>& args,
                           const std::function<void(ToolSession&)>& prepare = {}) {
  ToolCommandLine line;
  EXPECT_EQ(line.parse(args), "");
  std::FILE* out_file = std::tmpfile();
  std::ostringstream err;
  LineOutput out(::fileno(out_file), err);
  int status = -1;
  {
    ToolSession session(line.global(), out, err);
    session.use_backend([&chip] { return std::make_unique<qlm::test::ForwardingAdapter>(chip); });
    if (prepare) prepare(session);
    status = line.command()->run(session);
  }
  std::string text;
  std::rewind(out_file);
  for (int c; (c = std::fgetc(out_file)) != EOF;) text += static_cast<char>(c);
  std::fclose(out_file);
  return {status, text, err.str()};
}

}  // namespace qlm::tool::test_run
