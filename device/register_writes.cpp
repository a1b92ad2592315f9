/*
 * Gathers a register's writable fields from the controls into one byte and sends it.
 */
#include "register_writes.h"

#include "register_map.h"

namespace qlm {

int16_t pack_register(const ControlModel& controls, int register_number, int port) {
  const RegisterInfo& info = register_info(register_number);
  int value = 0;
  for (const Field& f : info.fields) {
    if (!f.written) continue;
    const int element = info.per_port ? port : f.element;
    const int field = control_info(f.control).kind == ControlKind::kFunctionList
                          ? controls.selected(f.control, element)
                          : controls.checked(f.control, element);
    // Fields do not overlap, so adding works like OR: disconnect_disable at 1 and function code 5
    // give 16 + 5 = 21.
    value += field << f.shift;
  }
  return static_cast<int16_t>(value);
}

bool write_register(const ControlModel& controls, int16_t& bus_address, AdapterControl& link,
                    int register_number, int port) {
  // A negative selection means no function is chosen; shifted in, it would set the bits above the
  // code too. False tells the caller nothing was sent.
  if (register_number == kRegFunction && controls.selected(ControlId::function_combo_box, port) < 0)
    return false;
  int16_t data = pack_register(controls, register_number, port);
  const int16_t reg = register_byte(register_number, register_info(register_number).per_port ? port : 0);
  link.MiscCommand(kMiscByteWrite, bus_address, reg, data);
  return true;
}

}  // namespace qlm
