// `qlm6610 --hid list --json` on emulated bridges the VM's kernel sees as USB
// HID devices, through hidapi: each bridge is listed as USB, by the name the
// backend opens it by, without an i2c-dev node.
#include <unistd.h>

#include <cstdio>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "line_output.h"
#include "plugged_bridge.h"
#include "tool_command_line.h"
#include "tool_session.h"

namespace qlm::vm {
namespace {

class ToolList : public ::testing::TestWithParam<BridgeKind> {
 protected:
  PluggedBridge bridge_{GetParam(), GetParam() == BridgeKind::kCp2112 ? "LISTCP2112" : "LISTMCP2221"};
};

TEST_P(ToolList, SaysTheBridgeIsUsb) {
  ASSERT_TRUE(bridge_.ready()) << bridge_.error();
  tool::ToolCommandLine line;
  // --bus: other tests' bridges may still be on their way out.
  ASSERT_EQ(line.parse(std::vector<std::string>{"--hid", "--bus", bridge_.serial(), "list", "--json"}), "");
  std::FILE* out_file = std::tmpfile();
  std::ostringstream err;
  tool::LineOutput out(::fileno(out_file), err);
  int status = -1;
  {
    tool::ToolSession session(line.global(), out, err);
    status = line.command()->run(session);
  }
  std::string text;
  std::rewind(out_file);
  for (int c; (c = std::fgetc(out_file)) != EOF;) text += static_cast<char>(c);
  std::fclose(out_file);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err.str(), "");
  const nlohmann::json listed = nlohmann::json::parse(text);
  EXPECT_EQ(listed["type"], "adapters");
  ASSERT_EQ(listed["adapters"].size(), 1u) << text;
  const nlohmann::json& bridge = listed["adapters"][0];
  EXPECT_EQ(bridge["name"], bridge_.listed_name());
  EXPECT_EQ(bridge["usb"], true) << text;
  EXPECT_TRUE(bridge["node"].is_null()) << text;
}

INSTANTIATE_TEST_SUITE_P(Bridges, ToolList, ::testing::Values(BridgeKind::kCp2112, BridgeKind::kMcp2221));

}  // namespace
}  // namespace qlm::vm
