// `qlm6610 set FIELD=VALUE ...`: named fields of the control registers, each
// touched register read, changed, written once and read back.
#include <algorithm>

#include "bus_hold.h"
#include "field_assignments.h"
#include "field_text.h"
#include "register_update.h"
#include "register_write.h"
#include "tool_command.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

// A field that asks the chip to act and then clears itself: the software reset.
bool is_reset(const FieldAssignment& a) { return a.field.field->self_clearing && a.value != 0; }

class SetCommand final : public ToolCommand {
 public:
  const char* name() const override { return "set"; }
  const char* summary() const override {
    return "change named fields of the control registers and read them back";
  }

  void add_options(CLI::App& command) override {
    command.add_option("fields", arguments_, "e.g. port2.port_disable=1 port2.function=Current")
        ->option_text("FIELD=VALUE...");
    command.footer(settable_fields_help() +
                   "\nValues in decimal or hex (0x0b). A software reset is written alone, first;\n"
                   "then the other fields, into what the chip holds after it. A bit that clears\n"
                   "itself is reported as such, not as a failure. Exit status 1 when the chip\n"
                   "reads back other than asked.");
  }

  std::string check() override {
    AssignmentParse parsed = parse_assignments(arguments_);
    assignments_ = std::move(parsed.assignments);
    return parsed.error;
  }

  int run(ToolSession& session) override {
    if (const int status = session.connect(); status != kExitOk) return status;
    // One update per register, in the order the fields were first named.
    std::vector<RegisterUpdate> updates;
    for (const FieldAssignment& a : assignments_) {
      const auto byte = static_cast<int16_t>(a.field.register_byte());
      if (std::none_of(updates.begin(), updates.end(),
                       [byte](const RegisterUpdate& u) { return u.register_byte == byte; }))
        updates.push_back({byte});
    }
    // The read, the writes and the read-back are one step for other programs
    // on the module: none of them writes in between and has its write undone.
    BusHold hold(session.link());
    std::string error;
    if (!read_before(session.link(), session.bus_address(), updates, error))
      return session.fail(session.trouble_status(), error + "; nothing was written");

    // A software reset goes out alone, first: written in one byte with other
    // fields of its register it would undo them, and it resets the other
    // registers too. What the chip holds after it is what the other fields
    // are then written into.
    std::vector<RegisterUpdate> resets;
    for (const FieldAssignment& a : assignments_)
      if (is_reset(a))
        resets.push_back({static_cast<int16_t>(a.field.register_byte()), 0, a.field.field->mask()});
    if (!resets.empty()) {
      if (!write_all(session.link(), session.bus_address(), resets, error) ||
          !read_before(session.link(), session.bus_address(), updates, error))
        return session.fail(session.trouble_status(), error);
    }
    std::vector<RegisterUpdate> writes;
    for (const RegisterUpdate& u : updates) {
      RegisterUpdate w = u;
      w.wanted = kept_bits(register_number_of(u.register_byte), u.before);
      bool named = false;
      for (const FieldAssignment& a : assignments_)
        if (a.field.register_byte() == u.register_byte && !is_reset(a)) {
          w.wanted = with_field(w.wanted, *a.field.field, a.value);
          named = true;
        }
      if (named) writes.push_back(w);
    }
    if (!write_all(session.link(), session.bus_address(), writes, error) ||
        !read_back(session.link(), session.bus_address(), updates, error))
      return session.fail(session.trouble_status(), error);
    hold.end();

    std::string report;
    int differing = 0;
    for (const FieldAssignment& a : assignments_) {
      const FieldInfo& field = *a.field.field;
      const auto u = std::find_if(updates.begin(), updates.end(), [&](const RegisterUpdate& u) {
        return u.register_byte == a.field.register_byte();
      });
      const int now = field.value_in(u->after);
      report += a.field.name() + "=" + field_value_text(field, now);
      const bool cleared = now != a.value && field.self_clearing && now == 0;
      session.add_result({{"field", a.field.name()},
                          {"asked", field_value_json(field, a.value)},
                          {"read_back", field_value_json(field, now)},
                          {"clears_itself", cleared}});
      if (now != a.value) {
        if (cleared) {
          report += " (clears itself: the chip has acted on " + std::to_string(a.value) + ")";
        } else {
          report += ", asked " + field_value_text(field, a.value);
          ++differing;
        }
      }
      report += "\n";
    }
    session.out().write(report);
    if (differing)
      return session.fail(kExitFailure, std::to_string(differing) + " of " +
                                            std::to_string(assignments_.size()) +
                                            " fields read back other than asked");
    return kExitOk;
  }

 private:
  std::vector<std::string> arguments_;
  std::vector<FieldAssignment> assignments_;
};

}  // namespace

std::unique_ptr<ToolCommand> make_set_command() { return std::make_unique<SetCommand>(); }

}  // namespace qlm::tool
