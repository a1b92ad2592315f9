/*
 * Builds the sink that picks a notice's destination at the moment it arrives.
 */
#include "panel_notices.h"

#include <iostream>

#include "command_line.h"
#include "printable_text.h"

namespace qlm {

AdapterNoticeSink panel_notices(Form1* const& panel) {
  // Holds a reference to the caller's pointer variable, which must outlive the sink.
  return [&panel](const AdapterNotice& notice) {
    if (panel)
      panel->adapter_notice(notice);
    else
      std::cerr << kPanelProgram << ": " << control_free_text(notice.text) << '\n';
  };
}

}  // namespace qlm
