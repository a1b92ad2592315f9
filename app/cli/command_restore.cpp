// `qlm6610 restore FILE`: the writable bits of the four control registers
// from a snapshot.
#include "bus_hold.h"
#include "field_text.h"
#include "register_update.h"
#include "snapshot.h"
#include "tool_command.h"
#include "tool_exit.h"

namespace qlm::tool {

namespace {

// Every control register byte, in read order: register 1, registers 2 and 3
// of ports 1 to 4, register 15.
std::vector<RegisterUpdate> control_register_updates() {
  // Ten entries in all: 1 + 4 + 4 + 1. Just the register byte is set here; read_before() has to
  // fill in the byte held now, and run() the wanted one.
  std::vector<RegisterUpdate> updates;
  for (int number : kControlRegisters) {
    // A register that is not per port is taken once, with port index 0.
    const int ports = is_per_port_register(number) ? kPortCount : 1;
    for (int p = 0; p < ports; ++p) updates.push_back({register_byte(number, p)});
  }
  return updates;
}

// The fields that the write of an update changes.
std::vector<FieldRef> changed_fields(const RegisterUpdate& u) {
  std::vector<FieldRef> changed;
  const int port = port_index_of(u.register_byte);
  for (const FieldRef& ref : all_field_refs()) {
    // A field belongs to this update when both its register byte and its port match; the port is
    // worked out from the byte.
    if (ref.register_byte() != u.register_byte || ref.port != port) continue;
    const FieldInfo& f = *ref.field;
    // Read-only and self-clearing bits are not restored, so a difference in them is no change made
    // by this write.
    if (!f.writable || f.self_clearing) continue;
    // Needs before and wanted both filled in, so call this after run() has settled the wanted
    // bytes.
    if (f.value_in(u.before) != f.value_in(u.wanted)) changed.push_back(ref);
  }
  return changed;
}

// "  port3.function: 1 (Discovery 1) -> 11 (Current)" for each field the
// write changes.
std::string field_changes(const RegisterUpdate& u) {
  std::string lines;
  for (const FieldRef& ref : changed_fields(u)) {
    const FieldInfo& f = *ref.field;
    lines += "  " + ref.name() + ": " + field_value_text(f, f.value_in(u.before)) + " -> " +
             field_value_text(f, f.value_in(u.wanted)) + "\n";
  }
  return lines;
}

// One register's write as data: its bytes, each field it changes, and each
// restored field that reads back other than written, as it reads back.
Json update_result(const RegisterUpdate& u, bool sent) {
  Json changes = Json::array();
  for (const FieldRef& ref : changed_fields(u)) {
    const FieldInfo& f = *ref.field;
    changes.push_back({{"field", ref.name()},
                       {"before", field_value_json(f, f.value_in(u.before))},
                       {"after", field_value_json(f, f.value_in(u.wanted))}});
  }
  // A negative after means the byte was not read back. Then read_back and held become null and
  // differing stays empty, which keeps "unknown" apart from "as written".
  const bool read_back = u.after >= 0;
  Json differing = Json::object();
  const int port = port_index_of(u.register_byte);
  for (const FieldRef& ref : all_field_refs()) {
    const FieldInfo& f = *ref.field;
    if (!read_back || ref.register_byte() != u.register_byte || ref.port != port || !f.writable ||
        f.self_clearing)
      continue;
    // Compared with what was wanted, not with what was there before: a field the write left alone
    // is listed too if it reads back changed.
    if (f.value_in(u.after) != f.value_in(u.wanted)) differing[ref.name()] = f.value_in(u.after);
  }
  return {{"register", u.register_byte},
          {"before", u.before},
          {"written", sent ? Json(u.wanted) : Json(nullptr)},
          {"read_back", read_back ? Json(u.after) : Json(nullptr)},
          {"held", read_back ? Json(kept_bits(register_number_of(u.register_byte), u.after) == u.wanted)
                             : Json(nullptr)},
          {"changes", std::move(changes)},
          {"differing", std::move(differing)}};
}

// run() goes from the file to the chip in stages: load the snapshot, check the chip id, read the
// control registers, drop those that already match, then write the rest and read them back. Each
// refusal comes before the first write.
class RestoreCommand final : public ToolCommand {
 public:
  const char* name() const override { return "restore"; }
  const char* summary() const override {
    return "write the writable bits of the control registers from a snapshot";
  }

  void add_options(CLI::App& command) override {
    command.add_option("file", file_, "a snapshot that dump wrote; - reads standard input")
        ->option_text("FILE");
    command.add_flag("--dry-run", dry_run_, "print the writes without sending them");
    command.add_flag("--force", force_, "restore a snapshot of a chip with another chip id");
    command.footer(
        "Only registers whose bits differ are written, each once, then read back. Bits that\n"
        "clear themselves (software reset) are never restored. Without --address the\n"
        "snapshot's address is used.");
  }

  // run() loads file_ without testing it, so an empty name has to be stopped here.
  std::string check() override { return file_.empty() ? "restore needs a snapshot FILE" : ""; }

  int run(ToolSession& session) override {
    std::string error;
    // Loaded before connecting, so a bad file is reported without touching the bus.
    const std::optional<Snapshot> snapshot = load_snapshot(file_, error);
    if (!snapshot) return session.fail(kExitUsage, error);
    session.use_address_unless_given(snapshot->address);
    if (const int status = session.connect(); status != kExitOk) return status;

    // From the first read to the read-back, one step for other programs on
    // the module: none of them writes in between and has its write undone.
    BusHold hold(session.link());
    // The chip id is taken from the faults register byte. A list of one entry lets the same
    // read_before() fetch it, and that entry is used just for its before value.
    std::vector<RegisterUpdate> identity{{register_byte(kRegFaults)}};
    if (!read_before(session.link(), session.bus_address(), identity, error))
      return session.fail(session.trouble_status(), error + "; nothing was written");
    const int chip_id = field_info(FieldId::chip_id).value_in(identity[0].before);
    // Tested inside the hold and ahead of any write, so the chip that was identified is the one
    // written to. --force skips this comparison but not the read above.
    if (chip_id != snapshot->chip_id && !force_)
      return session.fail(kExitUsage, "the snapshot is of chip id " + std::to_string(snapshot->chip_id) +
                                          ", the chip at address " + std::to_string(session.address()) +
                                          " has id " + std::to_string(chip_id) +
                                          "; --force restores it anyway");

    std::vector<RegisterUpdate> updates = control_register_updates();
    if (!read_before(session.link(), session.bus_address(), updates, error))
      return session.fail(session.trouble_status(), error + "; nothing was written");
    std::erase_if(updates, [&](RegisterUpdate& u) {
      const int number = register_number_of(u.register_byte);
      u.wanted = kept_bits(number, snapshot->value_of(u.register_byte));
      // Both sides pass through kept_bits(), so bits it drops cannot cause a write. If a register
      // kept just 0x0F, a chip byte of 0xA3 and a snapshot byte of 0x53 would both give 0x03 and
      // the entry would go.
      return kept_bits(number, u.before) == u.wanted;
    });
    // Comes before the dry-run branch, so a dry run with nothing to do gives this same message.
    if (updates.empty()) {
      session.out().write("nothing to write: the chip holds the snapshot's settings\n");
      return kExitOk;
    }
    // A dry run still needs the chip: the plan is made from the bytes just read. Its results carry
    // null as the written byte.
    if (dry_run_) {
      std::string plan;
      for (const RegisterUpdate& u : updates) {
        plan += register_label(u.register_byte) + ": " + hex_byte(u.before) + " -> " +
                hex_byte(u.wanted) + " (not sent)\n" + field_changes(u);
        session.add_result(update_result(u, false));
      }
      session.out().write(plan);
      return kExitOk;
    }
    // A failure is not returned at once. The registers already read back are reported first, so
    // the user learns what was changed before the error.
    const bool sent = write_and_read_back(session.link(), session.bus_address(), updates, error);
    // The bus work is over, so other programs need not wait while the report is printed.
    hold.end();
    std::string report;
    int differing = 0;
    for (const RegisterUpdate& u : updates) {
      if (u.after < 0) break;  // not read back: the writes stopped before or at it
      const bool held = kept_bits(register_number_of(u.register_byte), u.after) == u.wanted;
      // Counts registers, not fields: two fields wrong in one byte add one.
      differing += held ? 0 : 1;
      report += register_label(u.register_byte) + ": " + hex_byte(u.before) + " -> " +
                hex_byte(u.wanted) + ", reads " + hex_byte(u.after) +
                (held ? "" : " (not what was written)") + "\n" + field_changes(u);
      session.add_result(update_result(u, true));
    }
    session.out().write(report);
    if (!sent) return session.fail(session.trouble_status(), error);
    // The total is the number of registers that needed writing, not all ten: with three to write
    // and one read back wrong, the message says "1 of 3".
    if (differing)
      return session.fail(kExitFailure, std::to_string(differing) + " of " +
                                            std::to_string(updates.size()) +
                                            " registers read back other than written");
    return kExitOk;
  }

 private:
  std::string file_;
  bool dry_run_ = false;
  bool force_ = false;
};

}  // namespace

std::unique_ptr<ToolCommand> make_restore_command() { return std::make_unique<RestoreCommand>(); }

}  // namespace qlm::tool
