/*
 * Turns a bridge entry, a name or an error text into one finished line for the user. Most
 * functions go through said() and yield a diagnostic; the four about a bridge or its bus changing
 * state set their own kind and put the bridge's name in the detail. Nothing is sent or stored
 * here, so delivering a notice is left to the caller.
 */
#include "bridge_notices.h"

#include "bridge_access_words.h"
#include "printable_text.h"

namespace qlm::hid::bridge_notices {

namespace {

using Kind = AdapterNotice::Kind;

// Leaves the detail empty, so the text has to name the bridge itself.
AdapterNotice said(std::string text) { return {Kind::kDiagnostic, std::move(text), {}}; }

}  // namespace

AdapterNotice in_use(const BridgeEntry& bridge) {
  return said(bridge.name + " is in use by another program");
}

AdapterNotice no_bridge_named(const std::string& name) {
  // The name is raw user input and goes through message_text; BridgeEntry names were already
  // escaped when listed.
  return said("no HID bridge named \"" + message_text(name, ",") + "\"");
}

AdapterNotice no_bridge_matches(const std::string& wanted, const std::vector<BridgeEntry>& found) {
  std::string names;
  // The separator goes before every name but the first: A and B give "A, B", and an empty list
  // stays empty, which becomes "none" below.
  for (const BridgeEntry& b : found) names += (names.empty() ? "" : ", ") + b.name;
  return said("no CP2112 or MCP2221 bridge has the serial number or path \"" + message_text(wanted, ",") +
              "\"; found: " + (names.empty() ? "none" : names));
}

AdapterNotice serial_of_several(const std::string& wanted, const std::vector<BridgeEntry>& found) {
  std::string names;
  for (const BridgeEntry& b : found) names += (names.empty() ? "" : ", ") + b.name;
  // Expects several entries, since there is no "none" case here. The listed names include the
  // paths, which is what the user needs to pick one.
  return said("\"" + message_text(wanted, ",") + "\" is the serial number of " + std::to_string(found.size()) +
              " bridges: " + names + "; name one by its device path");
}

AdapterNotice no_bridges() {
  return said("no CP2112 or MCP2221 HID bridge found (" + why_none_found() + ")");
}

AdapterNotice no_hid_system(const std::string& why) {
  return said(why + " (the HID backend needs hidapi installed)");
}

AdapterNotice cannot_open(const BridgeEntry& bridge, const std::string& error) {
  // The hint is empty or starts with its own blank, so none is added here.
  return said("cannot open " + bridge.name + ": " + error + access_hint(error));
}

AdapterNotice opened_without_kernel_lock(const std::string& error) {
  return said(error + "; the bridge is opened without that lock");
}

AdapterNotice cannot_set_up(const BridgeEntry& bridge, const std::string& problem) {
  return said("cannot set up " + bridge.name + ": " + problem);
}

AdapterNotice unplugged_during_set_up(const BridgeEntry& bridge) {
  return said("cannot set up " + bridge.name + ": it was unplugged during the set-up");
}

AdapterNotice kernel_also_offers(const BridgeEntry& bridge, const std::string& node) {
  return said("the kernel's driver also offers " + bridge.name + " as " + node +
              "; another program using " + node + " meanwhile would disturb the transfers");
}

AdapterNotice bridge_back(const BridgeEntry& bridge) {
  return {Kind::kAdapterBack, bridge.name + " is back", bridge.name};
}

AdapterNotice bridge_unplugged(const BridgeEntry& bridge) {
  return {Kind::kAdapterGone, bridge.name + " was unplugged", bridge.name};
}

AdapterNotice bus_not_responding(const BridgeEntry& bridge) {
  // The text doesn't say which bridge is meant; only the detail does.
  return {Kind::kBusNotResponding, "I2C bus not responding", bridge.name};
}

AdapterNotice bus_responding(const BridgeEntry& bridge) {
  return {Kind::kBusResponding, "I2C bus responding again", bridge.name};
}

// Returns bare text, not a notice, so it can serve as a problem message.
std::string block_too_long(const BridgeEntry& bridge, std::size_t length, std::size_t most) {
  return bridge.name + ": the chip sent a block of " + std::to_string(length) + " bytes (at most " +
         std::to_string(most) + ")";
}

}  // namespace qlm::hid::bridge_notices
