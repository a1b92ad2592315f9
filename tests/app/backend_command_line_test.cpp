// The backends' options as both programs take them, from the backends'
// entries: every backend's option is offered, goes with the options of its
// kind and is refused with those of the other kind.
#include <gtest/gtest.h>

#include <set>

#include "backend_command_line.h"
#include "command_line.h"
#include "registered_backends.h"

namespace qlm::test {
namespace {

std::vector<const BackendEntry*> with_option(bool real_bridges) {
  std::vector<const BackendEntry*> found;
  for (const BackendEntry* b : registered_backends())
    if (!b->option.empty() && b->real_bridges == real_bridges) found.push_back(b);
  return found;
}

TEST(BackendEntries, EachIsWholeAndTheirNamesAndOptionsAreTheirOwn) {
  std::set<std::string_view> names, options;
  for (const BackendEntry* b : registered_backends()) {
    SCOPED_TRACE(b->name);
    EXPECT_FALSE(b->name.empty());
    EXPECT_TRUE(names.insert(b->name).second);
    EXPECT_TRUE(b->choose && b->list && b->list_label);
    if (!b->option.empty()) {
      EXPECT_TRUE(b->option.starts_with("--"));
      EXPECT_TRUE(options.insert(b->option).second);
      EXPECT_FALSE(b->help.empty());
    }
    if (b->real_bridges && !b->option.empty()) {
      EXPECT_FALSE(b->option_does.empty());
    }
    for (const BackendSetting& s : b->settings) {
      EXPECT_TRUE(options.insert(s.option).second) << s.option;
      EXPECT_FALSE(s.option.empty() || s.value_name.empty() || s.help.empty() || s.does.empty());
      EXPECT_FALSE(b->option.empty()) << s.option << " needs an option to go with";
    }
  }
  // The system's default backend is one of them.
  EXPECT_TRUE(names.contains(hardware_backend().name));
}

// What run-panel.sh reads: every backend's option, --first-bridge and --bus,
// each offered by the panel.
TEST(BackendEntries, TheOptionsThatNameTheAdapterAreThePanelsOwn) {
  const std::vector<std::string> naming = adapter_naming_options({.first_bridge = true});
  std::set<std::string> expected{"--first-bridge", "--bus"};
  for (const BackendEntry* b : registered_backends())
    if (!b->option.empty()) expected.insert(std::string(b->option));
  EXPECT_EQ(std::set<std::string>(naming.begin(), naming.end()), expected);
  EXPECT_EQ(naming.size(), expected.size());
  const std::string usage = usage_text();
  for (const std::string& option : naming)
    EXPECT_NE(usage.find("[" + option), std::string::npos) << option;
  std::string lines;
  for (const std::string& option : naming) lines += option + "\n";
  EXPECT_EQ(adapter_options_text(), lines);
}

TEST(BackendEntries, EachOptionChoosesItsBackend) {
  for (const BackendEntry* b : registered_backends()) {
    if (b->option.empty()) continue;
    const ParsedCommandLine p = parse_command_line(std::vector<std::string>{std::string(b->option)});
    EXPECT_EQ(p.error, "") << b->name;
    EXPECT_EQ(&chosen_backend(backend_options(p.options)), b) << b->name;
  }
  EXPECT_EQ(&chosen_backend(backend_options(parse_command_line({}).options)), &hardware_backend());
}

// A backend that opens no real bridge cannot go with what names one: --bus,
// --first-bridge or a backend of real bridges; a backend of real bridges goes
// with --bus (a bridge by its name) and --first-bridge.
TEST(BackendEntries, WhatNamesARealBridgeGoesWithRealBridgesOnly) {
  for (const BackendEntry* lone : with_option(false)) {
    const std::string option(lone->option);
    for (const std::vector<std::string>& other :
         {std::vector<std::string>{"--bus", "3"}, std::vector<std::string>{"--first-bridge"}}) {
      std::vector<std::string> args{option};
      args.insert(args.end(), other.begin(), other.end());
      EXPECT_EQ(parse_command_line(args).error,
                other[0] + (other[0] == "--bus" ? " names a real bus" : " opens a real bridge") +
                    " and cannot be used with " + option);
    }
    for (const BackendEntry* real : with_option(true))
      for (const auto& args : {std::vector<std::string>{option, std::string(real->option)},
                               std::vector<std::string>{std::string(real->option), option}})
        EXPECT_EQ(parse_command_line(args).error,
                  std::string(real->option) + " " + std::string(real->option_does) +
                      " and cannot be used with " + option);
  }
  for (const BackendEntry* real : with_option(true)) {
    const std::string option(real->option);
    EXPECT_EQ(parse_command_line(std::vector<std::string>{option, "--bus", "x"}).error, "") << option;
    EXPECT_EQ(parse_command_line(std::vector<std::string>{option, "--first-bridge"}).error, "") << option;
  }
}

// A setting is refused without its backend's option, whatever its value.
TEST(BackendEntries, ASettingNeedsItsBackend) {
  for (const BackendEntry* b : registered_backends())
    for (const BackendSetting& s : b->settings)
      EXPECT_EQ(parse_command_line(std::vector<std::string>{std::string(s.option), "0"}).error,
                std::string(s.option) + " " + std::string(s.does) + " and needs " +
                    std::string(b->option));
}

}  // namespace
}  // namespace qlm::test
