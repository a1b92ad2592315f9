#pragma once
// The read loop: one thread per link (a bus, or a simulated module of its
// own) that sweeps the link's modules in turn once per interval, each with
// the chip's 51-read cycle. Links are read side by side, the modules of one
// link one after the other, as its wire allows nothing else. A module whose
// adapter cannot be opened, raises, or answers none of the reads is down for
// that cycle; its link is dropped and opened afresh on the next one, while
// the others go on. Scrapes take copies of the last snapshots and never wait
// for the bus.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "module_snapshot.h"
#include "module_source.h"

namespace qlm {

// Receives one line (without '\n') for the log: a module going down or coming back.
using LineSink = std::function<void(const std::string& line)>;

class ModulePoller {
 public:
  ModulePoller(std::vector<ModuleSource> modules, std::chrono::milliseconds interval, LineSink log);
  ~ModulePoller();
  ModulePoller(const ModulePoller&) = delete;
  ModulePoller& operator=(const ModulePoller&) = delete;

  // Starts one thread per link; the first sweeps run at once.
  void start();
  // Ends the current modules' cycles, then the threads; harmless twice.
  void stop();

  // One sweep of every link, one link after the other, on the caller's
  // thread (tests; not while started).
  void poll_round();

  std::vector<ModuleSnapshot> snapshots() const;
  // Changes whenever a snapshot does.
  uint64_t generation() const { return generation_.load(std::memory_order_acquire); }

 private:
  struct Link {
    std::string key;
    LinkFactory make;
    std::unique_ptr<AdapterControl> control;
    bool open = false;
    std::ostringstream messages;
    std::string open_failure;  // why the last open failed
    bool tried_this_round = false;
    bool answered_this_round = false;
    std::vector<std::size_t> modules;  // indices into modules_, in the order given
    bool reported_slow = false;        // said that a sweep overran the interval
    std::thread thread;
  };
  struct Module {
    ModuleSource source;
    Link* link = nullptr;
    bool reported_down = false;
  };

  void run(Link& link);
  // Reads every module of the link once; publishes how long that took.
  void sweep(Link& link);
  void poll(std::size_t index);
  bool stopping();
  bool open(Link& link);
  void drop(Link& link);
  void went_down(Module& module, std::size_t index, const std::string& reason);
  // The working copies of the link's modules become the published ones.
  void publish(const Link& link);

  std::vector<std::unique_ptr<Link>> links_;
  std::vector<Module> modules_;
  std::vector<ModuleSnapshot> working_;  // the poller's own copies
  const std::chrono::milliseconds interval_;
  LineSink log_;

  mutable std::mutex published_mutex_;
  std::vector<ModuleSnapshot> published_;
  std::atomic<uint64_t> generation_{0};

  std::mutex stop_mutex_;
  std::condition_variable stop_signal_;
  bool stopping_ = false;
  bool started_ = false;
};

}  // namespace qlm
