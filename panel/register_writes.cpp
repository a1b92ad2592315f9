/*
 * Builds a register's value from its controls' current contents and sends it as one byte write,
 * handing back what was sent with the adapter's status.
 */
#include "register_writes.h"

#include "field_controls.h"
#include "register_write.h"

namespace qlm {

int16_t pack_register(const ControlModel& controls, int register_number, int port) {
  int value = 0;
  for (const FieldInfo& f : register_fields(register_number)) {
    // Fields that are not writable leave their bits 0.
    if (!f.writable) continue;
    const ControlId id = control_of(f.id);
    const int element = element_of(f, port);
    const int field = control_info(id).kind == ControlKind::kFunctionList
                          ? controls.selected(id, element)
                          : controls.checked(id, element);
    // A list index of 2 at shift 4 adds 32; adding works like OR only while fields do not overlap.
    value += field << f.shift;
  }
  return static_cast<int16_t>(value);
}

std::optional<RegisterWriteResult> write_register(const ControlModel& controls,
                                                  int16_t& bus_address, AdapterControl& link,
                                                  int register_number, int port) {
  if (register_number == kRegFunction && controls.selected(ControlId::function_combo_box, port) < 0)
    return std::nullopt;
  int16_t data = pack_register(controls, register_number, port);
  const int16_t reg = register_byte(register_number, is_per_port_register(register_number) ? port : 0);
  // Copied first, so the result reports the packed value whatever the call does with data.
  const int16_t sent = data;
  const int16_t status = write_register_byte(link, bus_address, reg, data);
  return RegisterWriteResult{reg, sent, status};
}

}  // namespace qlm
