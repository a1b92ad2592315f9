#pragma once
// Where the adapter's notices go in a panel program, the same on every
// system: to the panel (its status line and error stream) once it exists;
// none can come earlier, as the host makes its control on first use, but one
// that did would go to the error stream.
#include "adapter_notice.h"
#include "form1.h"

namespace qlm {

// `panel` is read at each notice: the program sets it once the panel is made.
AdapterNoticeSink panel_notices(Form1* const& panel);

}  // namespace qlm
