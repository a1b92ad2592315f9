// `qlm6610 bench [KEY=VALUE...]`: the simulated module's bench (what each
// port carries, the supply, the room, the bus) and its clock, shown and
// changed in the module's shared state, so that every program using the
// module sees a change at its next read.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

#include "bench_json.h"
#include "registered_backends.h"
#include "chip_store.h"
#include "cli_conventions.h"
#include "simulated_module.h"
#include "tool_command.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

using nlohmann::json;

// A value as the JSON form takes it: true/false, a number (decimal or 0x
// hex), or else the text.
json value_of(const std::string& text) {
  if (text == "true") return true;
  if (text == "false") return false;
  // Hex is taken only when the digits run to the end of the text and fit an int: "0x1f" becomes
  // 31, while "0x", "0x1g" and "0x80000000" stay text.
  if (text.starts_with("0x") || text.starts_with("0X")) {
    int v = 0;
    const auto [end, ec] = std::from_chars(text.data() + 2, text.data() + text.size(), v, 16);
    if (ec == std::errc() && end == text.data() + text.size()) return v;
    return text;
  }
  // With false as the third argument a parse failure gives a discarded value instead of an
  // exception. Valid JSON that is no number, such as "null" or "[1]", stays text, as does "010",
  // because JSON allows no leading zero.
  const json number = json::parse(text, nullptr, false);
  if (!number.is_discarded() && number.is_number()) return number;
  return text;
}

// Gives at least one part, even for empty text, so a caller may read the first part unchecked.
// Empty parts are kept: "a..b" gives "a", "" and "b".
std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(by, from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

// "ports."2".class: ..." as the command line names it: "port2.class: ...".
std::string in_tool_terms(std::string message) {
  // Six is the length of "bench.", the prefix that comes from the name run() passes to
  // patch_bench.
  if (message.starts_with("bench.")) message.erase(0, 6);
  for (char port = '1'; port <= '4'; ++port) {
    const std::string json_place = std::string("ports.\"") + port + "\"";
    if (message.starts_with(json_place)) message.replace(0, json_place.size(), std::string("port") + port);
  }
  return message;
}

// The stream's default format drops trailing zeros and keeps six significant digits: 2500 gives
// "2.5", and 1234567 gives "1234.57".
std::string seconds_text(int64_t ms) {
  std::ostringstream out;
  out << static_cast<double>(ms) / 1000.0;
  return out.str();
}

std::string number_text(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

// Builds the text after "portN: ", for example "..., 25.5 W for 2 s of every 10 s, else 3 W". The
// load details are added for powered and legacy devices; other kinds show their name alone.
std::string device_line(const AttachedDevice& d) {
  std::string line(device_kind_name(d.kind));
  if (d.kind == AttachedDevice::Kind::kPoweredDevice)
    line += ", class " + std::to_string(class_code_of(d.class_milliamps));
  if (d.kind == AttachedDevice::Kind::kPoweredDevice || d.kind == AttachedDevice::Kind::kLegacy) {
    // Watts take precedence when above 0, otherwise the load is shown in milliamps; the resting
    // load below follows the same rule.
    line += d.load_watts > 0 ? ", " + number_text(d.load_watts) + " W" : ", " + number_text(d.load_milliamps) + " mA";
    if (d.surge_period_ms > 0)
      line += " for " + seconds_text(d.surge_ms) + " s of every " + seconds_text(d.surge_period_ms) + " s, else " +
              (d.rest_watts > 0 ? number_text(d.rest_watts) + " W" : number_text(d.rest_milliamps) + " mA");
    if (d.leaves_after_ms > 0) line += ", pulled out " + seconds_text(d.leaves_after_ms) + " s after it was plugged in";
  }
  return line;
}

std::string clock_line(const ClockSetting& c) {
  switch (c.mode) {
    case ClockSetting::Mode::kWall: return "wall";
    case ClockSetting::Mode::kFrozen: return "frozen";
    case ClockSetting::Mode::kStepped: return "stepped, " + seconds_text(c.step_ms) + " s a read cycle";
    case ClockSetting::Mode::kSpeed: return "speed, " + number_text(c.factor) + " times the wall clock";
  }
  // Reached only if the mode holds a value outside the enumerators.
  return "wall";
}

// A copy of what is to be shown, filled inside with_module and printed after it has returned, so
// that formatting and output need no access to the shared module.
struct BenchState {
  ModuleBench bench;
  ClockSetting clock;
  int64_t now_ms = 0;
  std::vector<SimulatedChip::ScheduledChange> scheduled;
};

std::string bench_text(const BenchState& s) {
  std::string out;
  for (int p = 0; p < 4; ++p) out += "port" + std::to_string(p + 1) + ": " + device_line(s.bench.ports[p]) + "\n";
  out += "supply: " + number_text(s.bench.supply_volts) + " V\n";
  out += "ambient: " + number_text(s.bench.ambient_degrees) + " C\n";
  const BusFaults& bus = s.bench.bus;
  std::string faults;
  // Joins the faults with "; ", and leaves the text empty when there are none, which is what the
  // "answers" case below tests for.
  auto add = [&faults](const std::string& f) { faults += (faults.empty() ? "" : "; ") + f; };
  if (bus.no_answer) add("no answer at the chip's address");
  for (const auto& [reg, status] : bus.failing)
    add("register byte " + std::to_string(reg) + " fails with status " + std::to_string(status));
  for (const auto& [reg, mask] : bus.loose_bits) {
    // Room for "0x", up to five hex digits and the terminating zero; snprintf cuts anything
    // longer.
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x", mask);
    add("register byte " + std::to_string(reg) + " loses the bits " + hex + " written");
  }
  if (bus.hang_ms > 0) add("hangs, each transfer timing out after " + std::to_string(bus.hang_ms) + " ms");
  // The field is in microseconds and the text in milliseconds: 1500 shows as "1.5 ms a transfer".
  if (bus.transfer_us > 0) add(number_text(bus.transfer_us / 1000.0) + " ms a transfer");
  out += "bus: " + (faults.empty() ? std::string("answers") : faults) + "\n";
  out += "clock: " + clock_line(s.clock) + ", at " + seconds_text(s.now_ms) + " s\n";
  for (const auto& c : s.scheduled) out += "at " + seconds_text(c.at_ms) + " s: " + c.patch + "\n";
  return out;
}

json bench_document(const BenchState& s) {
  json clock = clock_json(s.clock);
  // Added beside the setting's own fields, so one clock object tells both how time runs and where
  // it stands.
  clock["seconds"] = static_cast<double>(s.now_ms) / 1000.0;
  json scheduled = json::array();
  // The stored patch is JSON text and is parsed here so that it nests as an object, not as a
  // quoted string. This parse throws on malformed text.
  for (const auto& c : s.scheduled)
    scheduled.push_back({{"at", static_cast<double>(c.at_ms) / 1000.0}, {"change", json::parse(c.patch)}});
  return {{"bench", bench_json(s.bench)}, {"clock", clock}, {"scheduled", scheduled}};
}

// Works in two stages. check() turns the KEY=VALUE arguments into patch_, clock_ and advance_ms_
// without touching the module; run() then opens the shared store and applies them in a fixed
// order: reset, scenario, bench patch, clock, advance. The order of the arguments therefore does
// not matter between these groups: "advance=5 clock=frozen" sets the clock first and advances it
// afterwards.
class BenchCommand final : public ToolCommand {
 public:
  const char* name() const override { return "bench"; }
  const char* summary() const override {
    return "show or change the simulated module's bench: devices, supply, room, bus and clock";
  }

  void add_options(CLI::App& command) override {
    // CLI11 stores into the members bound here, so the command object must outlive the parse.
    command.add_option("changes", arguments_, "e.g. port2=pd port2.class=4 port2.watts=25.5")
        ->option_text("KEY=VALUE...");
    command.add_flag("--reset", reset_,
                     "first make the module as it is when first powered: the default bench,\n"
                     "the wall clock, nothing scheduled, the chip from reset, at time 0");
    cli::add_value(command, "--scenario", scenario_path_, "FILE",
                   "first start the module on the scenario in FILE, at time 0 (as\n"
                   "--simulate-scenario does for a program's own run)");
    command.add_flag("--json", json_, "print the bench as one JSON object");
    command.footer(
        "Keys (the names of a scenario file's bench):\n"
        "  portN=DEVICE           N 1 to 4; nothing, pd, legacy, low-signature,\n"
        "                         high-signature or short (a fresh device of that kind)\n"
        "  portN.class=C          a pd's class, 0 to 4\n"
        "  portN.watts=W, portN.milliamps=MA      its load\n"
        "  portN.surge.every=E portN.surge.for=F portN.surge.watts=W (or .milliamps=MA)\n"
        "                         the load above for F of every E seconds, W between\n"
        "  portN.leaves_after=S   the device is pulled out S seconds after it is plugged in\n"
        "  supply_volts=V         the port supply; below 45 V or above 57 V the chip\n"
        "                         shuts powered ports off (UV/OV) unless that is disabled\n"
        "  ambient_celsius=C      the room; from 140 C the chip shuts down (thermal)\n"
        "  bus.no_answer=true     nothing acknowledges the chip's address\n"
        "  bus.failing.B=STATUS   transfers of register byte B return STATUS (0: they work)\n"
        "  bus.loose_bits.B=MASK  writes of register byte B leave the bits of MASK at 0\n"
        "  bus.hang_ms=MS         each transfer waits MS and times out (status 110)\n"
        "  bus.transfer_ms=MS     each transfer takes MS, as through a slow bridge\n"
        "  clock=wall|frozen|stepped:S|speed:F    the module's time: the wall clock's,\n"
        "                         standing, S seconds on after each read cycle, F times as fast\n"
        "  advance=S              move the module's time on by S seconds\n"
        "Every change is checked before any is made. The module is the one of\n"
        "--simulate at --address (the exporter's sim:N at --address N):\n"
        "  qlm6610 --simulate bench port2=pd port2.class=4 port2.watts=25.5 clock=frozen");
  }

  std::string check() override {
    // Results of an earlier call are cleared first, otherwise a second check() would add its
    // advance to the old sum.
    patch_ = json::object();
    clock_.reset();
    advance_ms_ = 0;
    for (const std::string& a : arguments_) {
      // The first '=' splits the argument, so a value may hold further ones. An empty value passes
      // here, an empty key does not.
      const std::size_t eq = a.find('=');
      if (eq == std::string::npos || eq == 0) return "'" + a + "' is no KEY=VALUE";
      const std::string key = a.substr(0, eq), text = a.substr(eq + 1);
      if (key == "clock") {
        if (std::string error = take_clock(text); !error.empty()) return error;
        continue;
      }
      if (key == "advance") {
        const json v = value_of(text);
        // The text must have become a number, so "advance=soon" is refused. The upper limit
        // applies to one argument and keeps its product, at most 1e12 ms, well within the range of
        // llround and int64_t.
        if (!v.is_number() || !(v.get<double>() >= 0) || v.get<double>() > 1e9)
          return "advance takes seconds from 0 on, not '" + text + "'";
        // Repeated advances add up: "advance=1 advance=0.5" gives 1500 ms. A repeated clock, in
        // contrast, replaces the one before.
        advance_ms_ += std::llround(v.get<double>() * 1000.0);
        continue;
      }
      std::vector<std::string> path = split(key, '.');
      // Rewrites the short port name into the scenario's nesting: "port2.class" becomes ports, 2,
      // class. A bare "port2" gets "device" appended, so "port2=pd" means the same as
      // "port2.device=pd". The character after "port" is not tested here.
      if (path[0].size() == 5 && path[0].starts_with("port")) {
        const std::string port = path[0].substr(4);
        path.erase(path.begin());
        path.insert(path.begin(), {"ports", port});
        if (path.size() == 2) path.push_back("device");
      } else if (path[0] != "supply_volts" && path[0] != "ambient_celsius" && path[0] != "bus") {
        return "unknown key '" + key + "' (see bench --help)";
      }
      json* at = &patch_;
      // operator[] creates a missing level, so arguments for one port merge: "port2=pd
      // port2.class=4" gives {"ports":{"2":{"device":"pd","class":4}}}. Giving the same key again
      // replaces its value.
      for (const std::string& step : path) at = &(*at)[step];
      *at = value_of(text);
    }
    // The form of every key and value, against the default bench; what
    // depends on the bench of the moment is checked again when it is made.
    return "";
  }

  int run(ToolSession& session) override {
    // The file is loaded before the store is opened, so one that cannot be loaded ends the command
    // without reaching the module.
    std::optional<Scenario> scenario;
    if (!scenario_path_.empty()) {
      std::string why;
      scenario = load_scenario_file(scenario_path_, why);
      if (!scenario) return session.fail(kExitUsage, why);
    }
    if (!session.options().names(simulated_backend()))
      return session.fail(kExitUsage, "bench sets up the simulated module and needs --simulate");
    SharedChipStoreOptions shared;
    shared.chip_address = static_cast<uint8_t>(session.address());
    shared.seed = static_cast<uint64_t>(session.address());  // as the exporter's sim:N
    // The sink holds a reference to session, which is fine because the store is a local of run()
    // and is destroyed before session goes away.
    shared.notices = [&session](const AdapterNotice& n) { session.say_backend(n.text); };
    const std::unique_ptr<ChipStore> store = make_shared_chip_store(std::move(shared));
    std::string error;
    BenchState state;
    // The lambda's return leaves only the lambda, so a failure is carried out through `error` and
    // reported after with_module has finished.
    store->with_module([&](ModuleState& m) {
      // A default Scenario stands for the freshly powered module. With --scenario given as well,
      // the next line starts the module again, so the file decides.
      if (reset_) start_scenario(m, Scenario{}, static_cast<uint64_t>(session.address()));
      if (scenario) start_scenario(m, *scenario, static_cast<uint64_t>(session.address()));
      ModuleBench next = m.chip.bench();
      if (!patch_.empty()) {
        // Patches a local copy of the bench. On an error the lambda ends before change_bench and
        // before the clock steps below.
        error = patch_bench(patch_, next, "bench");
        if (!error.empty()) return;
        m.chip.apply_due(m.now_ms);
        m.chip.change_bench(next, m.now_ms);
      }
      // The new mode is set before the advance, so the advance acts on the clock just chosen.
      // clock_changed() follows each change to m.clock, ahead of the reads of m.now_ms further
      // down.
      if (clock_) {
        m.clock.set(*clock_, m.wall_ms);
        m.clock_changed();
      }
      if (advance_ms_ > 0) {
        m.clock.advance(advance_ms_, m.wall_ms);
        m.clock_changed();
      }
      // Run again with the time as it stands after the clock steps, so the state copied next
      // reflects changes that an advance made due.
      m.chip.apply_due(m.now_ms);
      state = {m.chip.bench(), m.clock.setting(), m.now_ms, m.chip.scheduled()};
    });
    if (!error.empty()) return session.fail(kExitUsage, in_tool_terms(error) + "; nothing was changed");
    // The -1 keeps the JSON on one line, and the replace handler puts U+FFFD in place of invalid
    // UTF-8, where dump() would otherwise throw.
    session.out().write(json_ ? bench_document(state).dump(-1, ' ', false, json::error_handler_t::replace) + "\n"
                             : bench_text(state));
    return kExitOk;
  }

 private:
  // Translates the short form into the JSON that parse_clock reads: "stepped:5" becomes
  // {"mode":"stepped","step":5} and "speed:2" becomes {"mode":"speed","factor":2}. Without a
  // colon, substr takes the whole text as the mode, and whether that mode may stand alone is left
  // to parse_clock.
  std::string take_clock(const std::string& text) {
    const std::size_t colon = text.find(':');
    const std::string mode = text.substr(0, colon);
    json setting = {{"mode", mode}};
    if (colon != std::string::npos) {
      const json v = value_of(text.substr(colon + 1));
      // Only these two modes have a field for the value, so "wall:3" is refused here rather than
      // losing its 3.
      if (mode == "stepped") setting["step"] = v;
      else if (mode == "speed") setting["factor"] = v;
      else return "clock=" + mode + " takes no ':' value";
    }
    ClockSetting clock;
    if (std::string error = parse_clock(setting, clock, "clock"); !error.empty())
      return error + " (clock=wall, frozen, stepped:SECONDS or speed:FACTOR)";
    // Stored only after parse_clock has accepted it, so run() never sees a half-read setting.
    clock_ = clock;
    return "";
  }

  std::vector<std::string> arguments_;
  bool reset_ = false;
  std::string scenario_path_;
  bool json_ = false;
  // The bench changes as one nested JSON object; while it is empty, run() leaves the bench
  // unpatched.
  json patch_;
  // Empty means that no clock was named and the module's present one stays, which a default
  // ClockSetting could not express.
  std::optional<ClockSetting> clock_;
  int64_t advance_ms_ = 0;
};

}  // namespace

std::unique_ptr<ToolCommand> make_bench_command() { return std::make_unique<BenchCommand>(); }

}  // namespace qlm::tool
