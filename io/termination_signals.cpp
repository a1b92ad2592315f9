#include "termination_signals.h"

#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace qlm {
namespace {

// The signals that end a program as its window's close (or serve's stop) does.
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

int write_end = -1;
volatile std::sig_atomic_t pending_signal = 0;

void on_termination_signal(int signal) {
  const int saved_errno = errno;
  pending_signal = signal;
  const char byte = 1;
  // Non-blocking: with the socket full, a close is already on its way.
  [[maybe_unused]] const ssize_t n = ::write(write_end, &byte, 1);
  errno = saved_errno;
}

}  // namespace

void ignore_broken_pipe() { std::signal(SIGPIPE, SIG_IGN); }

void ignore_file_size_limit() { std::signal(SIGXFSZ, SIG_IGN); }

int watch_termination_signals(std::string& error) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
    error = std::strerror(errno);
    return -1;
  }
  write_end = ends[1];
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : kTerminationSignals) sigaction(signal, &action, nullptr);
  // A blocked mask outlives exec: a program started with these blocked (by a
  // parent that blocked them for itself) would never get them.
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kTerminationSignals) sigaddset(&set, signal);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  return ends[0];
}

void take_termination_signals(int fd) {
  char bytes[64];
  while (::read(fd, bytes, sizeof bytes) > 0) {
  }
  pending_signal = 0;
}

int pending_termination_signal() { return pending_signal; }

void stop_watching_termination_signals() {
  for (const int signal : kTerminationSignals) std::signal(signal, SIG_DFL);
  if (const int signal = pending_signal) end_as_by_signal(signal);
}

void end_as_by_signal(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the default action of each ends the process
}

namespace {

struct TerminationSignalsMasks {
  sigset_t set;
  sigset_t previous;
};

// Blocks the signals in the calling thread, keeping the mask before, and puts
// one the handlers took back, blocked, to be taken or passed on.
void block_termination_signals(TerminationSignalsMasks& masks) {
  sigemptyset(&masks.set);
  for (const int signal : kTerminationSignals) sigaddset(&masks.set, signal);
  pthread_sigmask(SIG_BLOCK, &masks.set, &masks.previous);
  if (const int signal = pending_signal) {
    pending_signal = 0;
    ::raise(signal);
  }
}

}  // namespace

struct TerminationSignalsForExec::Masks : TerminationSignalsMasks {};

TerminationSignalsForExec::TerminationSignalsForExec() : masks_(std::make_unique<Masks>()) {
  block_termination_signals(*masks_);
}

// Exec failed: the program goes on, and a signal that came meanwhile is its own.
TerminationSignalsForExec::~TerminationSignalsForExec() {
  pthread_sigmask(SIG_SETMASK, &masks_->previous, nullptr);
}

struct BlockedTerminationSignals::Masks : TerminationSignalsMasks {};

// One that the handlers took before (the tool watches from the start of main)
// is waited for like one that comes later.
BlockedTerminationSignals::BlockedTerminationSignals() : masks_(std::make_unique<Masks>()) {
  block_termination_signals(*masks_);
}

BlockedTerminationSignals::~BlockedTerminationSignals() {
  // Zero timeout: takes only what is already pending. Unblocking first would deliver those signals
  // and could end the program.
  const timespec now{0, 0};
  while (sigtimedwait(&masks_->set, nullptr, &now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &masks_->previous, nullptr);
}

int BlockedTerminationSignals::wait(std::chrono::nanoseconds timeout) {
  // All of it goes into tv_nsec, which must stay below 1,000,000,000: 250 ms is 250,000,000.
  const timespec wait_for{0, static_cast<long>(timeout.count())};
  const int signal = sigtimedwait(&masks_->set, nullptr, &wait_for);
  // An interrupted wait also gives 0, so 0 can come before the timeout.
  return signal > 0 ? signal : 0;
}

}  // namespace qlm
