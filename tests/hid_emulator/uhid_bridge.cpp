/*
 * Runs the life of one emulated HID device over a /dev/uhid descriptor. plug() opens the
 * descriptor, makes a stop pipe, writes the create event and only then starts the thread; serve()
 * waits on both descriptors, and handle_event() turns each kernel request into a call on the model
 * and writes the outcome back through send(). unplug() takes this down in a fixed order: wake the
 * thread, join it, destroy the device, close. fd_ is both the channel and the mark of being
 * plugged, and it changes only while the thread is not running.
 */
#include "uhid_bridge.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <cstring>

namespace qlm::emu {

namespace {

// The value of BUS_USB in the kernel's input headers.
constexpr uint16_t kBusUsb = 3;

// Prints at most 24 bytes but the full length: a 64-byte report shows 24 bytes and then "...
// (64)", while one of exactly 24 bytes shows no dots.
void dump(const char* what, std::span<const uint8_t> bytes) {
  std::fprintf(stderr, "%s", what);
  for (const uint8_t b : bytes.first(std::min<std::size_t>(bytes.size(), 24))) std::fprintf(stderr, " %02x", b);
  std::fprintf(stderr, bytes.size() > 24 ? " ... (%zu)\n" : " (%zu)\n", bytes.size());
}

// Into a zeroed, packed text field of `size` bytes, always terminated.
void copy_text(void* field, std::size_t size, const std::string& text) {
  // Copying at most size - 1 bytes leaves the field's last zero in place, so a 64-byte field takes
  // 63 characters and longer text is cut.
  std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

}  // namespace

UhidBridge::UhidBridge(BridgeModel& model, std::string serial)
    : model_(model), serial_(std::move(serial)) {}

UhidBridge::~UhidBridge() { unplug(); }

bool UhidBridge::plug(std::string& error) {
  // A second plug() keeps the device that is there and leaves `error` untouched.
  if (fd_ >= 0) return true;
  const int fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    error = std::string("cannot open /dev/uhid: ") + std::strerror(errno);
    return false;
  }
  // The pipe is what ends the thread's poll, which has no timeout. It is made before the device
  // exists, so a failure here has only the descriptor to undo, and fd_ is still -1.
  if (::pipe2(stop_, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  const HidIdentity& id = model_.identity();
  // The zeroing matters: copy_text() relies on it for the terminator of each string.
  uhid_event ev{};
  ev.type = UHID_CREATE2;
  copy_text(ev.u.create2.name, sizeof ev.u.create2.name, id.name);
  copy_text(ev.u.create2.phys, sizeof ev.u.create2.phys, "qlm-emulator/" + serial_);
  copy_text(ev.u.create2.uniq, sizeof ev.u.create2.uniq, serial_);
  ev.u.create2.rd_size = static_cast<uint16_t>(id.descriptor.size());
  ev.u.create2.bus = kBusUsb;
  ev.u.create2.vendor = id.vendor;
  ev.u.create2.product = id.product;
  ev.u.create2.version = 0x0100;
  std::memcpy(ev.u.create2.rd_data, id.descriptor.data(), id.descriptor.size());
  // send() writes to fd_, so it must be set before the create event goes out; a failure below sets
  // it back to -1.
  fd_ = fd;
  // The kernel probes the device at once and waits for our answers: the
  // thread must be reading before the driver's first request times out.
  if (!send(&ev, sizeof ev)) {
    // The message is built before the close calls, since they may change errno.
    error = std::string("UHID_CREATE2 failed: ") + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    ::close(stop_[0]);
    ::close(stop_[1]);
    return false;
  }
  thread_ = std::thread([this] { serve(); });
  return true;
}

void UhidBridge::unplug() {
  if (fd_ < 0) return;
  const char byte = 1;
  // Nobody reads this byte, so the pipe stays readable and serve() sees it however late it gets to
  // its next poll.
  [[maybe_unused]] ssize_t n = ::write(stop_[1], &byte, 1);
  // Joining comes before the destroy event and the close, so that the thread never polls or reads
  // a descriptor that has been closed. It also covers a thread that has already left serve() after
  // an error.
  if (thread_.joinable()) thread_.join();
  uhid_event ev{};
  ev.type = UHID_DESTROY;
  send(&ev, sizeof ev);
  ::close(fd_);  // closing alone destroys the device too
  ::close(stop_[0]);
  ::close(stop_[1]);
  fd_ = -1;
}

bool UhidBridge::send(const void* event, std::size_t size) {
  const ssize_t n = ::write(fd_, event, size);
  // One write carries one whole event, so a short count is a failure as much as -1 is.
  return n == static_cast<ssize_t>(size);
}

void UhidBridge::serve() {
  pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The stop pipe is looked at first: once unplug() has written to it, a kernel request that is
    // also waiting is left unanswered.
    if (fds[1].revents) return;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
    if ((fds[0].revents & POLLIN) && !handle_event()) return;
  }
}

// Reads and answers one event. False ends the thread; an interrupted read or one with nothing to
// take returns true, and serve() polls again.
bool UhidBridge::handle_event() {
  uhid_event ev{};
  const ssize_t n = ::read(fd_, &ev, sizeof ev);
  if (n < 0) return errno == EINTR || errno == EAGAIN;
  if (n == 0) return false;
  switch (ev.type) {
    case UHID_OUTPUT: {
      const std::span<const uint8_t> report(ev.u.output.data,
                                            std::min<std::size_t>(ev.u.output.size, UHID_DATA_MAX));
      if (verbose_) dump("out", report);
      // One output report may bring none, one or several input reports; each goes out as an event
      // of its own, in the model's order.
      for (const Report& input : model_.output(report)) {
        if (verbose_) dump(" in", input);
        uhid_event in{};
        in.type = UHID_INPUT2;
        in.u.input2.size = static_cast<uint16_t>(std::min<std::size_t>(input.size(), UHID_DATA_MAX));
        std::memcpy(in.u.input2.data, input.data(), in.u.input2.size);
        if (!send(&in, sizeof in)) ++errors_;
      }
      break;
    }
    case UHID_GET_REPORT: {
      uhid_event reply{};
      reply.type = UHID_GET_REPORT_REPLY;
      // The kernel matches a reply to its waiting request by this id, so it is copied back
      // unchanged.
      reply.u.get_report_reply.id = ev.u.get_report.id;
      // Only feature reports reach the model; a request for another type is treated like a report
      // the model does not have.
      const std::optional<Report> r = ev.u.get_report.rtype == UHID_FEATURE_REPORT
                                          ? model_.get_feature(ev.u.get_report.rnum)
                                          : std::nullopt;
      if (verbose_) std::fprintf(stderr, "get feature %02x%s\n", ev.u.get_report.rnum, r ? "" : ": none");
      if (r) {
        reply.u.get_report_reply.size = static_cast<uint16_t>(r->size());
        std::memcpy(reply.u.get_report_reply.data, r->data(), r->size());
      } else {
        // A refusal is sent too, because the kernel's caller would otherwise wait until its
        // request times out. Mcp2221Model has no feature reports, so with it each get ends here.
        reply.u.get_report_reply.err = EIO;
      }
      if (!send(&reply, sizeof reply)) ++errors_;
      break;
    }
    case UHID_SET_REPORT: {
      uhid_event reply{};
      reply.type = UHID_SET_REPORT_REPLY;
      reply.u.set_report_reply.id = ev.u.set_report.id;
      const std::span<const uint8_t> report(ev.u.set_report.data,
                                            std::min<std::size_t>(ev.u.set_report.size, UHID_DATA_MAX));
      if (verbose_) dump("set feature", report);
      // The type is tested first, so the model never sees a report of another type; both kinds of
      // refusal reach the kernel as EIO.
      const bool ok = ev.u.set_report.rtype == UHID_FEATURE_REPORT && model_.set_feature(report);
      reply.u.set_report_reply.err = ok ? 0 : EIO;
      if (!send(&reply, sizeof reply)) ++errors_;
      break;
    }
    default:  // start, stop, open, close: nothing to answer
      break;
  }
  return true;
}

}  // namespace qlm::emu
