#pragma once
// The call trace: one line per call into the adapter control, written as the
// call returns:
//   MiscCommand code=2 address=2 register=16 data=5 -> 0
// Values are decimal, texts in double quotes, out and by-reference arguments as
// they are after the call (texts escaped by io/'s quoted_text, so that every
// call stays on one line); a raised error ends the line with "-> error: <message>".
// CloseDevices and ListFreeDevices have no result and so no arrow part.
#include <string>
#include <vector>

#include "adapter_call.h"
#include "observing_adapter.h"
#include "text_output.h"

namespace qlm {

// The record's line, with its '\n'.
std::string trace_line(const AdapterCall& call);

// An observer that writes each record's line to `out` in one write(); `out`
// must outlive it.
CallObserver trace_calls_to(TextOutput& out);

// Upper-case hex of the first `length` bytes (clamped to what the array holds).
std::string trace_hex(const std::vector<uint8_t>& bytes, int length);

}  // namespace qlm
