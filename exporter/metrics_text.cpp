/*
 * Renders module snapshots as one metrics text in three passes over the same list of views. Each
 * snapshot first becomes a ModuleView, which does the label escaping and the register decode once,
 * so the writers only pick values. The writers then go family by family, with the modules in the
 * inner loop, because the format wants all lines of a metric in one group under its header.
 * Everything is appended through one Exposition to a single string. Families about the chip and
 * its ports skip views without a decode, while the module families cover modules that are down
 * too.
 */
#include "metrics_text.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

namespace qlm {

namespace {

// The decode gives milliamperes and microamperes while the families are in amperes: 137 mA / 1000
// gives 0.137.
constexpr double kMilliPerUnit = 1000.0;
constexpr double kMicroPerUnit = 1000000.0;

// Cuts spaces at the end only. The result points into the same characters as the argument, so it
// lasts no longer than they do.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// One module as the families see it: its label texts and, when it is up, the
// decode of its reading.
struct ModuleView {
  // Points into the span given to metrics_text, so a view must not outlive that call.
  const ModuleSnapshot* snapshot;
  std::string labels;  // bus="...",address="N"
  // Indexed from 0, while the label text counts from 1: entry 0 holds port="1".
  std::array<std::string, kPortCount> port_labels;
  // Set only when the module is up and has a reading. The writers rely on this: after testing
  // decode they dereference snapshot->reading without a test of its own.
  std::optional<ChipDecode> decode;
};

ModuleView view_of(const ModuleSnapshot& m) {
  ModuleView v{&m, {}, {}, {}};
  v.labels = "bus=\"";
  // The bus is free text and is escaped here, once. The finished label text is later written as it
  // stands, since a second escaping would double its backslashes.
  append_label_value(v.labels, m.bus);
  v.labels += "\",address=\"" + std::to_string(m.address) + "\"";
  for (int p = 0; p < kPortCount; ++p)
    v.port_labels[p] = v.labels + ",port=\"" + std::to_string(p + 1) + "\"";
  // A module that is down keeps its last reading, so a test of the reading alone would publish old
  // values as current ones.
  if (m.up && m.reading) v.decode = decode(*m.reading);
  return v;
}

// Appends lines to a string it does not own and keeps no record of what was written. The caller
// must call family once before the samples of that name and finish them before starting the next
// family.
class Exposition {
 public:
  explicit Exposition(std::string& out) : out_(out) {}

  // The help text goes out unescaped, so it must hold no line feed, which would end the HELP line
  // early.
  void family(std::string_view name, std::string_view type, std::string_view help) {
    out_ += "# HELP ";
    out_ += name;
    out_ += ' ';
    out_ += help;
    out_ += "\n# TYPE ";
    out_ += name;
    out_ += ' ';
    out_ += type;
    out_ += '\n';
  }

  // The labels must already be escaped and joined by commas. For example, a module that is up
  // gives qlm6610_up{bus="sim",address="1"} 1.
  void sample(std::string_view name, std::string_view labels, double value) {
    out_ += name;
    out_ += '{';
    out_ += labels;
    out_ += "} ";
    append_sample_value(out_, value);
    out_ += '\n';
  }

  // labels plus one more label.
  void sample(std::string_view name, std::string_view labels, std::string_view label,
              std::string_view label_value, double value) {
    out_ += name;
    out_ += '{';
    out_ += labels;
    // The comma is written unconditionally, so labels must not be empty here.
    out_ += ',';
    out_ += label;
    out_ += "=\"";
    append_label_value(out_, label_value);
    out_ += "\"} ";
    append_sample_value(out_, value);
    out_ += '\n';
  }

 private:
  std::string& out_;
};

// Cuts the time to whole milliseconds before dividing, so a count of 1700000000123 ms becomes
// 1700000000.123.
double unix_seconds(std::chrono::system_clock::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch());
  return static_cast<double>(ms.count()) / 1000.0;
}

// A per-port gauge of every module that is up.
struct PortGauge {
  std::string_view name;
  std::string_view help;
  std::function<double(const PortDecode&)> value;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its order is the order of the families in the output.
const std::array<PortGauge, 7>& port_gauges() {
  static const std::array<PortGauge, 7> gauges{{
      {"qlm6610_port_voltage_volts", "Port voltage while the port is powered, in volts.",
       [](const PortDecode& p) { return p.volts_running; }},
      {"qlm6610_port_legacy_voltage_volts",
       "Port voltage on the scale of legacy detection, in volts.",
       [](const PortDecode& p) { return p.volts_legacy; }},
      {"qlm6610_port_current_amps", "Port current while the port is powered, in amperes.",
       [](const PortDecode& p) { return p.milliamps_running / kMilliPerUnit; }},
      {"qlm6610_port_classification_current_amps",
       "Port current on the scale of classification, in amperes.",
       [](const PortDecode& p) { return p.milliamps_classification / kMilliPerUnit; }},
      {"qlm6610_port_detection_current_amps",
       "Detection current through the device's signature resistance, in amperes.",
       [](const PortDecode& p) { return p.microamps / kMicroPerUnit; }},
      {"qlm6610_port_temperature_celsius", "Port temperature, in degrees Celsius.",
       [](const PortDecode& p) { return p.degrees_c; }},
      {"qlm6610_port_fault_bit", "The port's bit in the chip's fault register (1: fault).",
       [](const PortDecode& p) { return p[FieldId::port_fault] != 0 ? 1.0 : 0.0; }},
  }};
  return gauges;
}

// A code field as a state set: every state of the field's code table, 1 for
// the current one.
struct StateSet {
  std::string_view name;
  std::string_view help;
  std::string_view label;
  // Its code table supplies both the number of series per port and their label values.
  FieldId field;
};

const std::array<StateSet, 3>& state_sets() {
  static const std::array<StateSet, 3> sets{{
      {"qlm6610_port_power_class", "The port's power class as the chip reports it (1: current).",
       "class", FieldId::power_class},
      {"qlm6610_port_detection_status", "The port's detection status (1: current).", "status",
       FieldId::detect_status},
      {"qlm6610_port_fault", "The port's fault cause (1: current).", "fault", FieldId::fault},
  }};
  return sets;
}

// Does not look at decode, so a module that is down still gets its up and counter series. The two
// optional values are left out where they are missing, never written as 0.
void write_module_families(Exposition& x, const std::vector<ModuleView>& views) {
  x.family("qlm6610_up", "gauge",
           "Whether the module answered its last read cycle (1) or not (0).");
  for (const ModuleView& v : views) x.sample("qlm6610_up", v.labels, v.snapshot->up ? 1 : 0);

  x.family("qlm6610_read_cycles_total", "counter",
           "Read cycles run on the module, answered or not.");
  for (const ModuleView& v : views)
    x.sample("qlm6610_read_cycles_total", v.labels, static_cast<double>(v.snapshot->read_cycles));

  x.family("qlm6610_read_failures_total", "counter",
           "Read cycles that gave no reading: no adapter, an adapter error, or no read answered.");
  for (const ModuleView& v : views)
    x.sample("qlm6610_read_failures_total", v.labels,
             static_cast<double>(v.snapshot->read_failures));

  x.family("qlm6610_register_read_failures_total", "counter",
           "Single register reads that the adapter reported as failed.");
  for (const ModuleView& v : views)
    x.sample("qlm6610_register_read_failures_total", v.labels,
             static_cast<double>(v.snapshot->register_read_failures));

  x.family("qlm6610_last_reading_timestamp_seconds", "gauge",
           "When the module's last reading completed, in seconds since the Unix epoch.");
  // Tests the reading and not up, so the time of the last reading stays visible while the module
  // is down. A module that has never given a reading has no series here.
  for (const ModuleView& v : views)
    if (v.snapshot->reading)
      x.sample("qlm6610_last_reading_timestamp_seconds", v.labels,
               unix_seconds(v.snapshot->reading->time));

  x.family("qlm6610_read_duration_seconds", "gauge",
           "How long the last sweep of the module's bus took (the read cycles of every module on "
           "it), in seconds; above the read interval, the bus cannot keep it.");
  for (const ModuleView& v : views)
    if (v.snapshot->sweep_seconds)
      x.sample("qlm6610_read_duration_seconds", v.labels, *v.snapshot->sweep_seconds);
}

void write_chip_families(Exposition& x, const std::vector<ModuleView>& views) {
  x.family("qlm6610_chip_info", "gauge", "The chip's identity and revision codes (always 1).");
  for (const ModuleView& v : views) {
    if (!v.decode) continue;
    const ChipDecode& d = *v.decode;
    // Identity and revision are carried as labels on a constant 1, so a changed revision shows up
    // as a new series and not as a new value.
    const std::string labels = v.labels + ",chip_id=\"" + std::to_string(d[FieldId::chip_id]) +
                               "\",revision=\"" + std::to_string(d[FieldId::chip_revision]) + "\"";
    x.sample("qlm6610_chip_info", labels, 1);
  }

  x.family("qlm6610_global_fault", "gauge",
           "The chip's global fault bits (1: set): thermal shutdown, AC disconnect high and low.");
  for (const ModuleView& v : views) {
    if (!v.decode) continue;
    const ChipDecode& d = *v.decode;
    x.sample("qlm6610_global_fault", v.labels, "name", "tsd", d[FieldId::tsd_fault]);
    x.sample("qlm6610_global_fault", v.labels, "name", "ac_high", d[FieldId::ac_high]);
    x.sample("qlm6610_global_fault", v.labels, "name", "ac_low", d[FieldId::ac_low]);
  }
}

void write_port_families(Exposition& x, const std::vector<ModuleView>& views) {
  // Each gauge writes its header once, then one line per port of every decoded module; two modules
  // of four ports give eight lines. The port number in the decode counts from 0, as the label
  // array does.
  for (const PortGauge& g : port_gauges()) {
    x.family(g.name, "gauge", g.help);
    for (const ModuleView& v : views) {
      if (!v.decode) continue;
      for (const PortDecode& p : v.decode->ports)
        x.sample(g.name, v.port_labels[p.port], g.value(p));
    }
  }

  // The quantities computed from the port's measurements (power from its
  // voltage and current); each left out where a read it needs failed, and
  // the module's power with it.
  for (const DerivedQuantity& q : kDerivedQuantities) {
    x.family(q.metric, "gauge", q.help);
    for (const ModuleView& v : views) {
      if (!v.decode) continue;
      for (int p = 0; p < kPortCount; ++p)
        if (const std::optional<double> value = q.of(*v.snapshot->reading, p))
          x.sample(q.metric, v.port_labels[p], *value);
    }
  }
  x.family("qlm6610_module_power_watts", "gauge",
           "The module's power, the sum of its four ports' power, in watts.");
  for (const ModuleView& v : views) {
    if (!v.decode) continue;
    if (const std::optional<double> watts = module_power_watts(*v.snapshot->reading))
      x.sample("qlm6610_module_power_watts", v.labels, *watts);
  }

  x.family("qlm6610_port_measurement_active", "gauge",
           "The active flag the chip reports with each of the port's measurements.");
  for (const ModuleView& v : views) {
    if (!v.decode) continue;
    for (const PortDecode& p : v.decode->ports)
      for (const MeasurementInfo& m : kMeasurementInfo)
        x.sample("qlm6610_port_measurement_active", v.port_labels[p.port], "measurement", m.name,
                 p.measurement(m.measurement).active);
  }

  for (const StateSet& s : state_sets()) {
    x.family(s.name, "gauge", s.help);
    const FieldInfo& field = field_info(s.field);
    for (const ModuleView& v : views) {
      if (!v.decode) continue;
      // Writes a line for every code from 0 up to and including the field's maximum, so a maximum
      // of 7 gives eight lines per port, one of them 1. Each code in that range needs a text, as
      // the result of field_text is dereferenced untested, and the trimmed texts must differ or
      // two lines would share their labels.
      for (const PortDecode& p : v.decode->ports)
        for (int code = 0; code <= field.max_value(); ++code)
          x.sample(s.name, v.port_labels[p.port], s.label, trimmed(*field_text(field, code)),
                   p[s.field] == code ? 1 : 0);
    }
  }
}

}  // namespace

// Works in one pass over the input, so the backslashes it adds are not escaped again: a"b becomes
// a\"b. Other bytes pass through unchanged.
void append_label_value(std::string& out, std::string_view value) {
  for (const char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
}

void append_sample_value(std::string& out, double value) {
  // NaN and the infinities are spelled out because to_chars would write them as nan and inf, not
  // in the format's own spelling.
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "+Inf" : "-Inf";
    return;
  }
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the buffer cannot run out and the error code is not looked at. to_chars adds no terminating
  // zero, hence the append by pointer range.
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// With no modules the result still holds the headers of the families, without samples.
std::string metrics_text(std::span<const ModuleSnapshot> modules) {
  std::vector<ModuleView> views;
  views.reserve(modules.size());
  for (const ModuleSnapshot& m : modules) views.push_back(view_of(m));
  std::string out;
  // An estimate that saves reallocations, not a limit: two modules reserve 33792 bytes, and the
  // string grows if they need more.
  out.reserve(1024 + modules.size() * 16 * 1024);
  Exposition x(out);
  write_module_families(x, views);
  write_chip_families(x, views);
  write_port_families(x, views);
  return out;
}

}  // namespace qlm
