#pragma once
// Signals, the same way in every program of the project.
#include <chrono>
#include <memory>
#include <string>

namespace qlm {

// A write to a pipe whose reader has gone then fails with EPIPE instead of
// killing the program; the output that wrote it says so and the program goes on.
void ignore_broken_pipe();

// A write past the file size limit (ulimit -f) then fails with EFBIG instead
// of killing the program, so that it can keep the old file and say why.
void ignore_file_size_limit();

// SIGTERM, SIGINT and SIGHUP (the terminal went away) each put one byte on the
// returned descriptor, for the event loop to read and then close the program
// the way its window's close does. They are unblocked in the calling thread,
// and one that was pending (blocked since before the program began) comes. Returns -1 and sets `error` if the
// descriptor cannot be made; the handlers are then left as they were.
int watch_termination_signals(std::string& error);

// Takes every byte the handlers have put on `fd` (non-blocking), and forgets
// the signal: the program has acted on it.
void take_termination_signals(int fd);

// The last termination signal that came since watch_termination_signals() and
// was not taken, or 0. On Windows SIGINT stands for every console event.
int pending_termination_signal();

// Gives the signals back to their default action, for a program that
// watched them from its start and turns out not to need them: one that came
// meanwhile ends it now, as it would have by itself.
void stop_watching_termination_signals();

// Ends the program as `signal` would have by its default action, for a program
// that held it only to finish cleanly (a half-made file removed): the parent
// sees the same end as without the handler.
[[noreturn]] void end_as_by_signal(int signal);

// For a program about to hand its process over to another with exec (the tool
// to its serve program): the signals are blocked in the constructing thread
// (the only one: exec is for a program with no other), and one the handlers
// took before is put back, blocked. Exec keeps the mask and the pending
// signals but not the handlers, so whatever comes from now on waits, pending,
// for the next program to take once it watches them. Should exec fail, the
// mask is put back on destruction and a pending signal comes to the handlers
// as it would have. POSIX only.
class TerminationSignalsForExec {
 public:
  TerminationSignalsForExec();
  ~TerminationSignalsForExec();
  TerminationSignalsForExec(const TerminationSignalsForExec&) = delete;
  TerminationSignalsForExec& operator=(const TerminationSignalsForExec&) = delete;

 private:
  struct Masks;  // the system's signal sets
  std::unique_ptr<Masks> masks_;
};

// The same signals for a program without an event loop (`qlm6610 serve`):
// blocked in the constructing thread before it starts any other thread (they
// inherit the mask) and taken with wait(); the mask is put back on
// destruction, with any signal that came meanwhile consumed. POSIX only.
class BlockedTerminationSignals {
 public:
  BlockedTerminationSignals();
  ~BlockedTerminationSignals();
  BlockedTerminationSignals(const BlockedTerminationSignals&) = delete;
  BlockedTerminationSignals& operator=(const BlockedTerminationSignals&) = delete;

  // The signal taken, or 0 after `timeout` (under a second) without one.
  int wait(std::chrono::nanoseconds timeout);

 private:
  struct Masks;  // the system's signal sets
  std::unique_ptr<Masks> masks_;
};

}  // namespace qlm
