#pragma once
// Where an output file may go, and opening it without ever blocking.
//
// Accepted: regular files (created, or truncated), pipes and FIFOs that have a
// reader, terminals (pseudo-terminals, /dev/tty, and the terminal the program
// was started on), and the kernel's sinks /dev/null and /dev/full.
// Refused before anything is opened: every other device node (an I2C bus, a
// serial line, /dev/kmsg, a disk: text written there does harm, and merely
// opening some of them has effects), sockets and directories.
// /dev/stdout and /dev/stderr are what they point to; a regular file reached
// that way is appended to, as the shell that opened it asked.
#include <string>

namespace qlm {

enum class OutputKind { kRegularFile, kPipe, kTerminal, kSink };

struct OutputTarget {
  int fd = -1;  // non-blocking, close-on-exec; -1 when refused
  OutputKind kind = OutputKind::kRegularFile;
  bool appends = false;  // shared with a standard descriptor: never truncated
};

// On refusal `error` says why in a few words, without the path.
OutputTarget open_output_target(const std::string& path, std::string& error);

}  // namespace qlm
