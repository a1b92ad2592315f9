#pragma once
// Run first in every program: a program started with descriptor 0, 1 or 2
// closed would hand that number to the first file it opens (the X connection,
// a trace file), and every message meant for standard error would land there.

namespace qlm {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed; leaves open
// ones alone. Returns false if /dev/null could not be opened.
bool prepare_standard_descriptors();

}  // namespace qlm
