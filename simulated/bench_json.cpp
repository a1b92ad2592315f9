/*
 * Reads and writes the simulated bench, its clock and whole scenarios as JSON. Each reader changes
 * a copy through a Checker and assigns it back only when no problem was found, so refused input
 * leaves the target as it was. The readers of benches and clocks return the problem as text, empty
 * on success. A bench is read as a patch: keys left out keep their present values. parse_scenario
 * applies the changes in turn to a running bench, because whether a change is valid can depend on
 * the ones before it.
 */
#include "bench_json.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qlm {

namespace {

using json = nlohmann::json;
using Kind = AttachedDevice::Kind;

struct KindName {
  Kind kind;
  std::string_view name;
};
// Serves both directions and the list of names in the message for an unknown device. A new kind
// needs an entry here, or device_kind_name writes it as "nothing".
constexpr KindName kKindNames[] = {
    {Kind::kNothing, "nothing"},          {Kind::kPoweredDevice, "pd"},
    {Kind::kLegacy, "legacy"},            {Kind::kSignatureLow, "low-signature"},
    {Kind::kSignatureHigh, "high-signature"}, {Kind::kShort, "short"},
};

// Limits of what a bench takes, in the JSON's units.
constexpr double kMaxMilliamps = 2000;
constexpr double kMaxWatts = 100;
constexpr double kMaxSeconds = 1e9;  // about 30 years
constexpr int kMaxHangMs = 60'000;
constexpr double kMaxTransferMs = 100;  // as --simulate-delay

std::string type_name(const json& v) {
  if (v.is_null()) return "null";
  if (v.is_boolean()) return "true or false";
  if (v.is_number()) return "a number";
  if (v.is_string()) return "a string";
  if (v.is_array()) return "a list";
  return "an object";
}

std::string key_place(const std::string& place, std::string_view key) {
  return place + "." + std::string(key);
}

// The JSON form of a number, so a message shows 0.5 as a file would, not the 0.500000 of
// std::to_string.
std::string number_text(double v) { return json(v).dump(); }

// Checks of one object's keys and values; the first problem found is kept.
class Checker {
 public:
  // The object and the error string are held by reference and must outlive the checker. Two
  // checkers given the same string share its state: a failure in one stops the other. A value that
  // is not an object is refused here, before any key is looked up in it.
  Checker(const json& object, std::string place, std::string& error)
      : object_(object), place_(std::move(place)), error_(error) {
    if (!object_.is_object()) fail(place_, "an object is wanted, not " + type_name(object_));
  }
  bool ok() const { return error_.empty(); }
  // False once anything has failed, whether or not the key is there. Every reader below starts
  // with this test, so callers can read on after a problem without checking each step.
  bool has(std::string_view key) const { return ok() && object_.contains(key); }
  // Every key must be one of `known`.
  void only(std::initializer_list<std::string_view> known) {
    if (!ok()) return;
    for (const auto& [key, value] : object_.items()) {
      bool found = false;
      for (std::string_view k : known) found = found || k == key;
      if (!found) return fail(place_, "unknown key \"" + key + "\"");
    }
  }
  // Nothing comes back for a missing key, a wrong type and a value out of range alike; only ok()
  // tells a missing key from the others. With `low_open` the lower limit itself is refused.
  std::optional<double> number(std::string_view key, double low, double high, bool low_open = false) {
    if (!has(key)) return std::nullopt;
    const json& v = object_.at(key);
    const std::string place = key_place(place_, key);
    if (!v.is_number()) return fail(place, "a number is wanted, not " + type_name(v)), std::nullopt;
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < low || d > high || (low_open && d == low))
      return fail(place, number_text(d) + " is out of range (" + (low_open ? "above " : "") +
                             number_text(low) + " to " + number_text(high) + ")"),
             std::nullopt;
    return d;
  }
  std::optional<int> integer(std::string_view key, int low, int high) {
    if (!has(key)) return std::nullopt;
    const json& v = object_.at(key);
    const std::string place = key_place(place_, key);
    // A number written with a point passes if it has no fraction: 4.0 is taken as 4, 4.5 is
    // refused.
    if (!v.is_number_integer() && !(v.is_number_float() && std::floor(v.get<double>()) == v.get<double>()))
      return fail(place, "a whole number is wanted, not " + (v.is_number() ? v.dump() : type_name(v))),
             std::nullopt;
    // The range is checked as a double, before the conversion to int, so a number too large for an
    // int is refused instead of overflowing.
    const double d = v.get<double>();
    if (d < low || d > high)
      return fail(place, v.dump() + " is out of range (" + std::to_string(low) + " to " +
                             std::to_string(high) + ")"),
             std::nullopt;
    return static_cast<int>(d);
  }
  std::optional<bool> boolean(std::string_view key) {
    if (!has(key)) return std::nullopt;
    const json& v = object_.at(key);
    if (!v.is_boolean()) return fail(key_place(place_, key), "true or false is wanted, not " + type_name(v)), std::nullopt;
    return v.get<bool>();
  }
  std::optional<std::string> text(std::string_view key) {
    if (!has(key)) return std::nullopt;
    const json& v = object_.at(key);
    if (!v.is_string()) return fail(key_place(place_, key), "a string is wanted, not " + type_name(v)), std::nullopt;
    return v.get<std::string>();
  }
  const json* object(std::string_view key) {
    if (!has(key)) return nullptr;
    const json& v = object_.at(key);
    if (!v.is_object()) return fail(key_place(place_, key), "an object is wanted, not " + type_name(v)), nullptr;
    return &v;
  }
  void fail(const std::string& place, const std::string& what) {
    // Later problems are dropped, as they may only follow from the first.
    if (error_.empty()) error_ = place + ": " + what;
  }
  const std::string& place() const { return place_; }

 private:
  const json& object_;
  std::string place_;
  std::string& error_;
};

// Rounded to the nearest millisecond, not cut off: 1.0006 s becomes 1001 ms.
int64_t ms_of_seconds(double s) { return std::llround(s * 1000.0); }
double seconds_of_ms(int64_t ms) { return static_cast<double>(ms) / 1000.0; }

// The other kinds refuse the load keys in patch_device, and device_json writes none for them. A
// short's 2000 mA is thus not in the JSON; it comes back from device_of_kind with the name.
bool takes_load(Kind kind) { return kind == Kind::kPoweredDevice || kind == Kind::kLegacy; }

// A load given as watts or milliamps, into the device's pair of fields.
void take_load(Checker& c, double& milliamps, double& watts) {
  // Serves both the running load and the load between surges. With neither key present the pair
  // stays as it is.
  if (c.has("watts") && c.has("milliamps"))
    return c.fail(c.place(), "give \"watts\" or \"milliamps\", not both");
  if (const auto w = c.number("watts", 0, kMaxWatts, true)) {
    watts = *w;
    // One field of the pair is cleared when the other is set, because watts above 0 take
    // precedence. A device at 5 W patched to 150 mA would otherwise go on drawing 5 W. For the
    // same reason 0 W is not taken, while 0 mA is.
    milliamps = 0;
  }
  if (const auto ma = c.number("milliamps", 0, kMaxMilliamps)) {
    milliamps = *ma;
    watts = 0;
  }
}

// The order of the steps matters: the device kind first, then its class, then the loads, and last
// the currents given outright, which override what kind and class have set.
std::string patch_device(const json& entry, AttachedDevice& device, const std::string& place) {
  std::string error;
  Checker c(entry, place, error);
  c.only({"device", "class", "watts", "milliamps", "surge", "wander_milliamps", "detect_microamps",
          "class_milliamps", "leaves_after"});
  AttachedDevice d = device;
  if (const auto name = c.text("device")) {
    const auto kind = device_kind_of(*name);
    if (!kind) {
      std::string names;
      for (const KindName& k : kKindNames) names += (names.empty() ? "" : ", ") + std::string(k.name);
      c.fail(key_place(place, "device"), "no device \"" + *name + "\" (" + names + ")");
      return error;
    }
    // Naming a device starts again from that kind's defaults, so an earlier surge, wander or
    // departure time is dropped, even when the kind is the same. Without "device" the patch alters
    // the device already there.
    d = device_of_kind(*kind);
  }
  if (c.has("class")) {
    // Checked against the kind the patch leads to: {"device": "pd", "class": 2} works on an open
    // port, {"class": 2} alone does not.
    if (d.kind != Kind::kPoweredDevice)
      return c.fail(key_place(place, "class"), "only a powered device (\"pd\") has a class"), error;
    // The class is not stored as such; it lives on as the classification current, 18.5 mA for
    // class 2.
    if (const auto cls = c.integer("class", 0, 4)) d.class_milliamps = device_of_kind(d.kind, *cls).class_milliamps;
  }
  for (std::string_view key : {"watts", "milliamps", "surge", "wander_milliamps", "leaves_after"})
    if (c.has(key) && !takes_load(d.kind))
      return c.fail(key_place(place, key), "a \"" + std::string(device_kind_name(d.kind)) +
                                               "\" draws no load of its own"),
             error;
  take_load(c, d.load_milliamps, d.load_watts);
  if (const json* surge = c.object("surge")) {
    // Shares `error` with c, so a problem inside the surge also keeps the whole device from being
    // changed.
    Checker s(*surge, key_place(place, "surge"), error);
    s.only({"every", "for", "watts", "milliamps"});
    const auto every = s.number("every", 0, kMaxSeconds, true);
    const auto lasting = s.number("for", 0, kMaxSeconds);
    if (s.ok() && (!every || !lasting)) s.fail(s.place(), "\"every\" and \"for\" (seconds) are both needed");
    // Both values exist here, since the check above fails when either is missing. A surge as long
    // as its period is allowed.
    if (s.ok() && *lasting > *every) s.fail(key_place(s.place(), "for"), "the surge lasts longer than its period");
    if (s.ok() && !s.has("watts") && !s.has("milliamps"))
      s.fail(s.place(), "the load between surges is needed (\"watts\" or \"milliamps\")");
    // What the device draws for the rest of the period; the load during the surge is the ordinary
    // one, read above.
    take_load(s, d.rest_milliamps, d.rest_watts);
    if (s.ok()) {
      d.surge_period_ms = ms_of_seconds(*every);
      d.surge_ms = ms_of_seconds(*lasting);
    }
  }
  if (const auto w = c.number("wander_milliamps", 0, kMaxMilliamps)) d.wander_milliamps = *w;
  if (const auto ua = c.number("detect_microamps", 0, 5400)) d.detect_microamps = *ua;
  // Read after "class", so {"class": 2, "class_milliamps": 17} ends at 17 mA, not at 18.5.
  if (const auto ma = c.number("class_milliamps", 0, 100)) d.class_milliamps = *ma;
  // 0 is refused, since the field uses it for a device that stays. To take a departure time away,
  // name the device again.
  if (const auto s = c.number("leaves_after", 0, kMaxSeconds, true)) d.leaves_after_ms = ms_of_seconds(*s);
  if (c.ok()) device = d;
  return error;
}

std::string patch_bus(const json& entry, BusFaults& bus, const std::string& place) {
  std::string error;
  Checker c(entry, place, error);
  c.only({"no_answer", "failing", "loose_bits", "hang_ms", "transfer_ms"});
  BusFaults b = bus;
  if (const auto v = c.boolean("no_answer")) b.no_answer = *v;
  // {"REGISTER BYTE": VALUE, ...}, each value whole and in range.
  auto by_register = [&](std::string_view key, int low, int high, auto& into) {
    // The entries are merged into the registers already set: {"5": 0} removes register 5 and
    // leaves the others alone, and an empty object changes nothing.
    const json* map = c.object(key);
    if (!map) return;
    Checker values(*map, key_place(place, key), error);
    for (const auto& [reg, value] : map->items()) {
      int byte = -1;
      // At most three digits and nothing else, so std::stoi cannot throw and a sign or a blank is
      // refused. Leading zeros are allowed: "007" is register 7.
      const bool digits = !reg.empty() && reg.size() <= 3 && reg.find_first_not_of("0123456789") == std::string::npos;
      if (digits) byte = std::stoi(reg);
      if (byte < 0 || byte > 127)
        return values.fail(values.place(), "no register byte \"" + reg + "\" (0 to 127)");
      // Each entry sets its register; 0 (a status of success, no bit lost) clears it.
      if (const auto v = values.integer(reg, low, high)) {
        // The cast gives the map's own value type, int for a status and uint8_t for a bit mask;
        // the limits passed below keep the value within it.
        if (*v == 0) into.erase(byte);
        else into[byte] = static_cast<std::decay_t<decltype(into[byte])>>(*v);
      }
    }
  };
  by_register("failing", 0, 32767, b.failing);
  by_register("loose_bits", 0, 255, b.loose_bits);
  if (const auto v = c.integer("hang_ms", 0, kMaxHangMs)) b.hang_ms = *v;
  // The JSON has milliseconds, the bench whole microseconds: 2.5 becomes 2500.
  if (const auto v = c.number("transfer_ms", 0, kMaxTransferMs)) b.transfer_us = static_cast<int>(std::llround(*v * 1000));
  if (c.ok()) bus = b;
  return error;
}

// Writes the kind and, for the rest, mostly what differs from device_of_kind, so that patch_device
// arrives at the same device from it. Of the default bench, port 1's detection current of 410 uA
// is written, as a powered device has 400 by default; port 4's 400 is left out.
json device_json(const AttachedDevice& d) {
  json out;
  out["device"] = std::string(device_kind_name(d.kind));
  const AttachedDevice plain = device_of_kind(d.kind);
  if (d.kind == Kind::kPoweredDevice) {
    const int cls = class_code_of(d.class_milliamps);
    out["class"] = cls;
    // The class alone brings back the standard current of that class, so the current is added only
    // when it is another one.
    if (d.class_milliamps != device_of_kind(d.kind, cls).class_milliamps) out["class_milliamps"] = d.class_milliamps;
  } else if (d.class_milliamps != plain.class_milliamps) {
    out["class_milliamps"] = d.class_milliamps;
  }
  if (takes_load(d.kind)) {
    // Written even when it is the kind's default. The test follows the same precedence as the
    // bench: watts count when above 0.
    if (d.load_watts > 0) out["watts"] = d.load_watts;
    else out["milliamps"] = d.load_milliamps;
    if (d.surge_period_ms > 0) {
      json surge = {{"every", seconds_of_ms(d.surge_period_ms)}, {"for", seconds_of_ms(d.surge_ms)}};
      if (d.rest_watts > 0) surge["watts"] = d.rest_watts;
      else surge["milliamps"] = d.rest_milliamps;
      out["surge"] = surge;
    }
    if (d.wander_milliamps != 0) out["wander_milliamps"] = d.wander_milliamps;
    if (d.leaves_after_ms > 0) out["leaves_after"] = seconds_of_ms(d.leaves_after_ms);
  }
  if (d.detect_microamps != plain.detect_microamps) out["detect_microamps"] = d.detect_microamps;
  return out;
}

}  // namespace

std::string_view device_kind_name(Kind kind) {
  for (const KindName& k : kKindNames)
    if (k.kind == kind) return k.name;
  return "nothing";
}

std::optional<Kind> device_kind_of(std::string_view name) {
  for (const KindName& k : kKindNames)
    if (k.name == name) return k.kind;
  return std::nullopt;
}

// All or nothing: one bad value anywhere in the patch leaves the whole bench unchanged. `place`
// begins each message, as in bench.ports."2".class.
std::string patch_bench(const json& patch, ModuleBench& bench, const std::string& place) {
  std::string error;
  Checker c(patch, place, error);
  c.only({"ports", "supply_volts", "ambient_celsius", "bus"});
  ModuleBench b = bench;
  if (const json* ports = c.object("ports")) {
    const std::string ports_place = key_place(place, "ports");
    for (const auto& [key, entry] : ports->items()) {
      // Only a single character from 1 to 4 counts, so "01" and "5" both give 0 and are refused
      // before the port is used as an index.
      const int port = key.size() == 1 && key[0] >= '1' && key[0] <= '4' ? key[0] - '0' : 0;
      if (port == 0) {
        c.fail(ports_place, "no port \"" + key + "\" (ports are \"1\" to \"4\")");
        break;
      }
      const std::string problem = patch_device(entry, b.ports[port - 1], ports_place + ".\"" + key + "\"");
      if (!problem.empty()) {
        // c holds this same string by reference, so setting it also makes the reads after the loop
        // return nothing.
        error = problem;
        break;
      }
    }
  }
  if (const auto v = c.number("supply_volts", 0, 80)) b.supply_volts = *v;
  if (const auto v = c.number("ambient_celsius", -40, 150)) b.ambient_degrees = *v;
  if (const json* bus = c.object("bus")) {
    const std::string problem = patch_bus(*bus, b.bus, key_place(place, "bus"));
    if (!problem.empty() && error.empty()) error = problem;
  }
  if (error.empty()) bench = b;
  return error;
}

bool patch_bench_text(std::string_view text, ModuleBench& bench) {
  // With exceptions off, text that is not JSON gives a discarded value, which must be tested
  // before it is used as a patch.
  const json patch = json::parse(text, nullptr, false);
  return !patch.is_discarded() && patch_bench(patch, bench, "bench").empty();
}

// Writes the full bench, not a difference. As patch_bench merges the register maps, reading this
// back onto a bench with other failing registers or loose bits leaves those in place.
json bench_json(const ModuleBench& bench) {
  json ports = json::object();
  for (int p = 0; p < 4; ++p) ports[std::to_string(p + 1)] = device_json(bench.ports[p]);
  // Made objects from the start: an empty map is then written as {}, where a default json would be
  // null, which patch_bus refuses.
  json failing = json::object(), loose = json::object();
  for (const auto& [reg, status] : bench.bus.failing) failing[std::to_string(reg)] = status;
  for (const auto& [reg, mask] : bench.bus.loose_bits) loose[std::to_string(reg)] = mask;
  return {{"ports", ports},
          {"supply_volts", bench.supply_volts},
          {"ambient_celsius", bench.ambient_degrees},
          {"bus",
           {{"no_answer", bench.bus.no_answer},
            {"failing", failing},
            {"loose_bits", loose},
            {"hang_ms", bench.bus.hang_ms},
            {"transfer_ms", bench.bus.transfer_us / 1000.0}}}};
}

json clock_json(const ClockSetting& clock) {
  switch (clock.mode) {
    // The double braces make an object: nlohmann reads a list of key and value pairs as one, but a
    // single pair as a list of two strings.
    case ClockSetting::Mode::kWall: return {{"mode", "wall"}};
    case ClockSetting::Mode::kFrozen: return {{"mode", "frozen"}};
    case ClockSetting::Mode::kStepped: return {{"mode", "stepped"}, {"step", seconds_of_ms(clock.step_ms)}};
    case ClockSetting::Mode::kSpeed: return {{"mode", "speed"}, {"factor", clock.factor}};
  }
  return {{"mode", "wall"}};
}

// Unlike a bench patch this replaces the clock whole: `next` starts from the defaults, and nothing
// of the old setting carries over.
std::string parse_clock(const json& value, ClockSetting& clock, const std::string& place) {
  std::string error;
  Checker c(value, place, error);
  c.only({"mode", "step", "factor"});
  const auto mode = c.text("mode");
  // Without the ok() test a "mode" of the wrong type would count as missing too; that case already
  // has its own message.
  if (c.ok() && !mode) c.fail(place, "the key \"mode\" is needed (wall, frozen, stepped or speed)");
  if (!c.ok()) return error;
  ClockSetting next;
  if (*mode == "wall") next.mode = ClockSetting::Mode::kWall;
  else if (*mode == "frozen") next.mode = ClockSetting::Mode::kFrozen;
  else if (*mode == "stepped") next.mode = ClockSetting::Mode::kStepped;
  else if (*mode == "speed") next.mode = ClockSetting::Mode::kSpeed;
  else return c.fail(key_place(place, "mode"), "no clock \"" + *mode + "\" (wall, frozen, stepped or speed)"), error;
  for (std::string_view key : {"step", "factor"}) {
    // True only when the key belongs to the chosen mode. For "step" under "speed" the first
    // comparison is true == false, so the key is refused; under "stepped" both comparisons hold.
    // Wall and frozen take neither key.
    const bool wanted = (key == "step") == (next.mode == ClockSetting::Mode::kStepped) &&
                        (key == "factor") == (next.mode == ClockSetting::Mode::kSpeed);
    if (c.has(key) && !wanted) return c.fail(key_place(place, key), "not taken by the clock \"" + *mode + "\""), error;
  }
  if (next.mode == ClockSetting::Mode::kStepped) {
    const auto step = c.number("step", 0, 3600, true);
    if (c.ok() && !step) c.fail(place, "the key \"step\" (seconds per read cycle) is needed");
    if (step) next.step_ms = ms_of_seconds(*step);
  }
  if (next.mode == ClockSetting::Mode::kSpeed) {
    const auto factor = c.number("factor", 0, 1000, true);
    if (c.ok() && !factor) c.fail(place, "the key \"factor\" is needed");
    if (factor) next.factor = *factor;
  }
  if (c.ok()) clock = next;
  return error;
}

// Returns nothing and sets `error` at the first problem; on success `error` is empty. The version
// is settled before the clock, the start and the changes are looked at.
std::optional<Scenario> parse_scenario(std::string_view text, std::string& error) {
  error.clear();
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    // "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
    std::string what = e.what();
    // Cuts off the library's bracketed prefix and keeps the line and column, which help to find
    // the place in the file.
    const std::size_t at = what.find("parse error");
    error = "not JSON: " + (at == std::string::npos ? what : what.substr(at));
    return std::nullopt;
  }
  Checker c(doc, "the scenario", error);
  c.only({"version", "clock", "start", "changes"});
  if (c.ok() && !doc.contains("version")) c.fail("the scenario", "the key \"version\" is needed");
  if (const auto v = c.integer("version", 0, 1000); v && *v != kScenarioVersion)
    c.fail("version", "version " + std::to_string(*v) + " is not known; this program reads version " +
                          std::to_string(kScenarioVersion));
  if (!c.ok()) return std::nullopt;
  Scenario scenario;
  if (doc.contains("clock")) {
    ClockSetting clock;
    if (error = parse_clock(doc["clock"], clock, "clock"); !error.empty()) return std::nullopt;
    scenario.clock = clock;
  }
  // The start is a patch as well: what it leaves out keeps the value of a new Scenario.
  if (doc.contains("start") && !(error = patch_bench(doc["start"], scenario.start, "start")).empty())
    return std::nullopt;
  if (doc.contains("changes")) {
    const json& changes = doc["changes"];
    if (!changes.is_array()) return error = "changes: a list is wanted, not " + type_name(changes), std::nullopt;
    // Each change is checked against the bench the ones before it leave.
    ModuleBench bench = scenario.start;
    // Equal times are allowed: 10 after 10 passes, 5 after 10 does not. As "at" is at least 0, the
    // first change cannot fail this test, so the i - 1 in the message never goes below 0.
    double last_at = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
      const std::string place = "changes[" + std::to_string(i) + "]";
      const json& change = changes[i];
      Checker ch(change, place, error);
      const auto at = ch.number("at", 0, kMaxSeconds);
      if (ch.ok() && !at) ch.fail(place, "the key \"at\" (seconds from the start) is needed");
      if (ch.ok() && *at < last_at)
        ch.fail(place + ".at", number_text(*at) + " comes before the " + number_text(last_at) +
                                   " of changes[" + std::to_string(i - 1) + "]; changes go in time order");
      if (!ch.ok()) return std::nullopt;
      json patch = change;
      // patch_bench knows no key "at" and would refuse the change.
      patch.erase("at");
      // Applied here to check it: a change that gives only a "class" is valid if an earlier one
      // put a powered device on that port.
      if (error = patch_bench(patch, bench, place); !error.empty()) return std::nullopt;
      last_at = *at;
      // Keeps the patch as text with its time in milliseconds, not the bench it led to. A change
      // with only "at" is kept as {} and alters nothing.
      scenario.changes.push_back({ms_of_seconds(*at), patch.dump()});
    }
  }
  return scenario;
}

std::optional<Scenario> load_scenario_file(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot read the scenario: " + std::strerror(errno);
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    error = path + ": cannot read the scenario";
    return std::nullopt;
  }
  // An empty file arrives as an empty string, which the JSON parser refuses like other malformed
  // text.
  std::optional<Scenario> scenario = parse_scenario(text.str(), error);
  // parse_scenario knows only places inside the document, so the path is put in front here.
  if (!scenario) error = path + ": " + error;
  return scenario;
}

}  // namespace qlm
