/*
 * Groups the modules by link key, then has each link's thread go through run, sweep and poll,
 * where poll opens the link if needed and updates only the working copies. At the end of a sweep
 * publish copies them out under a lock for the readers. The module vectors keep their size after
 * construction and each index belongs to one link, so the threads use their own elements without a
 * lock. The log sink is called from all link threads and must bear that.
 */
#include "module_poller.h"

#include <exception>
#include <map>

#include "printable_text.h"
#include "read_sequence.h"

namespace qlm {

namespace {

// The backend's explanation as one line: its lines joined by "; ".
std::string one_line(const std::string& text) {
  std::string out;
  std::size_t start = 0;
  // Empty lines are skipped and a final newline adds nothing: "a\n\nb\n" becomes "a; b".
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      if (!out.empty()) out += "; ";
      out.append(text, start, end - start);
    }
    start = end + 1;
  }
  return out;
}

std::string with_explanation(std::string reason, const std::string& messages) {
  const std::string detail = one_line(messages);
  if (!detail.empty()) reason += " (" + detail + ")";
  return reason;
}

}  // namespace

ModulePoller::ModulePoller(std::vector<ModuleSource> modules, std::chrono::milliseconds interval,
                           LineSink log)
    : interval_(interval), log_(std::move(log)) {
  std::map<std::string, Link*> by_key;
  for (ModuleSource& source : modules) {
    // A new key yields a null pointer, so the first module with it creates the link and later ones
    // find it. The links live on the heap, so these pointers stay valid while links_ grows.
    Link*& link = by_key[source.link_key];
    if (!link) {
      links_.push_back(std::make_unique<Link>());
      link = links_.back().get();
      link->key = source.link_key;
      link->make = source.make_link;
    }
    // Taken before the push_back calls below, the size is the index this module gets in modules_,
    // working_ and published_.
    link->modules.push_back(modules_.size());
    ModuleSnapshot snapshot;
    snapshot.bus = source.bus;
    snapshot.address = source.address;
    working_.push_back(snapshot);
    modules_.push_back({std::move(source), link, false});
  }
  // Gives published_ its full size, so that a scrape before the first sweep lists each module as
  // not up, with zero counters.
  published_ = working_;
}

ModulePoller::~ModulePoller() { stop(); }

void ModulePoller::start() {
  if (started_) return;
  {
    std::lock_guard lock(stop_mutex_);
    // Cleared so that the poller can be started again after a stop().
    stopping_ = false;
  }
  started_ = true;
  for (auto& link : links_) link->thread = std::thread([this, l = link.get()] { run(*l); });
}

void ModulePoller::stop() {
  {
    std::lock_guard lock(stop_mutex_);
    // Set under the mutex, so a thread that has just tested the flag and is about to wait cannot
    // miss the notification.
    stopping_ = true;
  }
  stop_signal_.notify_all();
  for (auto& link : links_)
    if (link->thread.joinable()) link->thread.join();
  started_ = false;
}

bool ModulePoller::stopping() {
  std::lock_guard lock(stop_mutex_);
  return stopping_;
}

void ModulePoller::run(Link& link) {
  auto next = std::chrono::steady_clock::now();
  std::unique_lock lock(stop_mutex_);
  while (!stopping_) {
    // The sweep calls stopping(), which takes this same non-recursive mutex; holding it here would
    // deadlock, and would also keep stop() waiting.
    lock.unlock();
    sweep(link);
    lock.lock();
    // Counted from the previous deadline, so read time does not lengthen the period. With a 1000
    // ms interval, a 300 ms sweep is followed by a 700 ms wait; after a 1300 ms sweep the deadline
    // moves from 1000 to 1300 and the next sweep starts at once.
    next += interval_;
    // A sweep that overran its interval is followed at once, never by a
    // burst that catches up.
    const auto now = std::chrono::steady_clock::now();
    if (next < now) next = now;
    stop_signal_.wait_until(lock, next, [this] { return stopping_; });
  }
}

void ModulePoller::poll_round() {
  for (auto& link : links_) sweep(*link);
}

void ModulePoller::sweep(Link& link) {
  const auto start = std::chrono::steady_clock::now();
  link.tried_this_round = false;
  link.answered_this_round = false;
  for (const std::size_t index : link.modules) {
    // A sweep cut short by stop() returns before publish, so readers keep the results of the last
    // whole one.
    if (stopping()) return;
    poll(index);
  }
  // A link on which nobody answered may be stale (a bridge replugged, a
  // backend that lost its bus): open it afresh next round.
  if (link.open && !link.answered_this_round) drop(link);

  // Published once the sweep is whole, with its time.
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  for (const std::size_t index : link.modules) working_[index].sweep_seconds = took.count();
  publish(link);
  if (took > interval_ && !link.reported_slow) {
    // Never cleared, so a link that stays slow is logged once in the poller's lifetime.
    link.reported_slow = true;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
    const Module& first = modules_[link.modules.front()];
    if (log_) {
      if (link.modules.size() == 1)
        log_("module " + first.source.name() + " cannot keep the " +
             std::to_string(interval_.count()) + " ms interval: its read cycle took " +
             std::to_string(ms) + " ms");
      else
        log_("bus " + printable_text(first.source.bus) + " cannot keep the " +
             std::to_string(interval_.count()) + " ms interval for its " +
             std::to_string(link.modules.size()) + " modules: one sweep took " +
             std::to_string(ms) + " ms");
    }
  }
}

void ModulePoller::poll(std::size_t index) {
  Module& module = modules_[index];
  ModuleSnapshot& snapshot = working_[index];
  Link& link = *module.link;
  ++snapshot.read_cycles;

  // After a failed open, the link's other modules go down with the same reason, without another
  // attempt in this sweep.
  if (!link.open && (link.tried_this_round || !open(link))) {
    went_down(module, index, link.open_failure);
    return;
  }
  try {
    // The 7-bit address moves up one bit, leaving the lowest for the I2C read/write flag: 5
    // becomes 10.
    const auto bus_address = static_cast<int16_t>(module.source.address * 2);
    Reading reading = read_chip(*link.control, bus_address);
    const int failed = reading.failed_count();
    snapshot.register_read_failures += static_cast<uint64_t>(failed);
    // Only a cycle in which every read failed counts as down. With 3 failed reads the module is
    // up, its reading is stored and register_read_failures grows by 3.
    if (failed == kReadsPerCycle) {
      went_down(module, index,
                "no read answered at address " + std::to_string(module.source.address) +
                    " (status " + std::to_string(reading.first_failure()->status) + ")");
      return;
    }
    link.answered_this_round = true;
    snapshot.up = true;
    snapshot.reading = reading;
    if (module.reported_down) {
      module.reported_down = false;
      if (log_) log_("module " + module.source.name() + " is up again");
    }
  } catch (const std::exception& e) {
    // Closed before the next module is polled, so that no read goes through an adapter that has
    // just thrown.
    drop(link);
    went_down(module, index, std::string("adapter error: ") + e.what());
  }
}

bool ModulePoller::open(Link& link) {
  link.tried_this_round = true;
  // Emptied so that open_failure quotes only this attempt; clear() resets the stream's error
  // flags, which str() leaves as they are.
  link.messages.str("");
  link.messages.clear();
  try {
    if (!link.control) link.control = link.make(link.messages);
    if (!link.control) {  // the bus cannot be used (yet): the messages say why
      link.open_failure = with_explanation("no such bus", link.messages.str());
      return false;
    }
    int32_t count = 0;
    std::string names;
    link.control->ListFreeDevices(1, count, names);
    if (count < 1) {
      link.open_failure = with_explanation("no free adapter", link.messages.str());
      drop(link);
      return false;
    }
    // The part before the first comma: "a,b" gives "a". Without a comma find returns npos and the
    // whole text is taken.
    const std::string name = names.substr(0, names.find(','));
    if (const int16_t status = link.control->OpenDeviceByName(name); status != 0) {
      link.open_failure =
          with_explanation("cannot open \"" + name + "\" (status " + std::to_string(status) + ")",
                           link.messages.str());
      drop(link);
      return false;
    }
    link.open = true;
    return true;
  } catch (const std::exception& e) {
    link.open_failure =
        with_explanation(std::string("adapter error: ") + e.what(), link.messages.str());
    drop(link);
    return false;
  }
}

void ModulePoller::drop(Link& link) {
  if (link.control) {
    try {
      link.control->CloseDevices();
    } catch (const std::exception&) {
      // An adapter that is gone may raise on close too; it is dropped anyway.
    }
  }
  link.control.reset();
  link.open = false;
}

void ModulePoller::went_down(Module& module, std::size_t index, const std::string& reason) {
  ModuleSnapshot& snapshot = working_[index];
  snapshot.up = false;
  ++snapshot.read_failures;
  // Logged once per outage, while read_failures grows with each failed cycle. poll clears the flag
  // when the module answers, so the next outage is logged again.
  if (!module.reported_down) {
    module.reported_down = true;
    if (log_) log_("module " + module.source.name() + " is down: " + reason);
  }
}

void ModulePoller::publish(const Link& link) {
  {
    std::lock_guard lock(published_mutex_);
    for (const std::size_t index : link.modules) published_[index] = working_[index];
  }
  // Raised after the copy, so a reader that sees the new value finds these snapshots or later
  // ones. It grows by the number of modules, not by one per sweep.
  generation_.fetch_add(link.modules.size(), std::memory_order_acq_rel);
}

std::vector<ModuleSnapshot> ModulePoller::snapshots() const {
  std::lock_guard lock(published_mutex_);
  return published_;
}

}  // namespace qlm
