#pragma once
// Runs the panel's handlers on a thread of their own, so that its window
// keeps answering while the bus is slow (a USB HID bridge takes 2-3 ms a byte,
// so a read cycle of 51 reads takes up to 160 ms).
//
// The handlers run exactly as they would on the window's thread: one at a
// time, to completion, in the order the events came, so every adapter call,
// its order and its arguments stay as they were. A write pressed during a
// read cycle runs after the cycle, never inside it. The window's thread (the
// owner) only hands events in and gets back, in order, a copy of the controls
// after each handler and every listener call, made on the panel's thread at
// the moment of the call; the window mirrors that copy and the listeners read
// it, on the owner's thread, as they did before.
//
// Ticks: a tick that comes while a handler runs waits behind it, but at most
// one tick waits: a further tick coming before the waiting one has started is
// dropped (coalesced), so ticks never pile up behind a slow bus. Each tick
// that runs sends its keep-alive and, with auto read on, its read cycle, so a
// cycle shorter than the tick interval keeps one cycle per tick.
//
// The jumper box of a mode pick is shown by the owner; while it is up, the
// panel's thread runs the ticks that come meanwhile (and only those, at most
// one waiting), as the window's own modal loop did, and the pick goes on once
// the box is closed. Events handed in before the box stay in their place.
//
// Input made meanwhile: the window keeps showing the enabled states of the
// controls as they were before a handler ran, until its results come back.
// So that each click or key acts on the state its user saw when the one
// before had its effect, as in a window frozen in its handler, the window
// hands the user's input to hold_input(): while a handler handed in is in
// flight (its results not yet shown), the input is held, and once they are
// shown it is delivered, in order, until a delivery hands in a handler again.
// A tick that comes while a handler is in flight or input is held waits (at
// most one) until the held input is delivered and its handlers have run, so
// ticks never starve the user's input on a bus slower than the tick.
//
// Until start(), everything runs on the caller's thread at once (the panel is
// loaded so, before its window is shown).
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "form1.h"

namespace qlm {

class PanelThread final : public PanelObservable, private PanelListener {
 public:
  // Runs `work` on the owner's thread, after the work posted before it.
  using Post = std::function<void(std::function<void()> work)>;

  // `owner_prompt` shows the jumper box on the owner's thread.
  explicit PanelThread(MessagePrompt& owner_prompt);
  // Stops the thread, as stop() does.
  ~PanelThread() override;
  PanelThread(const PanelThread&) = delete;
  PanelThread& operator=(const PanelThread&) = delete;

  // The prompt to make the panel with: it asks the owner to show the box.
  MessagePrompt& prompt() { return relayed_prompt_; }
  // The panel whose handlers run here; its listeners' calls are relayed.
  void attach(Form1& form);

  // From now on the handlers run on the panel's thread; `post` carries what
  // they leave back to the owner.
  void start(Post post);
  bool started() const { return started_; }

  // Owner's thread: hands in one event.
  void post(std::function<void(Form1&)> handler);
  void post_tick();
  // Owner's thread: runs what was handed in before, then Form_Unload, then
  // `closed` on the owner's thread; later events are dropped.
  void close(std::function<void()> closed);

  // Owner's thread: the controls as the latest handler or listener call left
  // them, and listeners called with them.
  const ControlModel& controls() const override { return shown_; }
  void add_listener(PanelListener& listener) override;
  void remove_listener(PanelListener& listener) override;
  // Owner's thread: called when a handler's controls have arrived.
  std::function<void()> on_changed;

  // Owner's thread: ends the thread. The handler in progress runs to its end,
  // queued ones are dropped, and nothing is sent after this returns.
  void stop();

  // Owner's thread: runs `then` on the owner's thread once everything handed
  // in before has run (and what it sent has arrived).
  void when_done(std::function<void()> then);

  // Ticks dropped so far because one was already waiting.
  int coalesced_ticks() const;

  // Owner's thread: the user's input to the panel's window. True when it is
  // held: `deliver` then runs later, on this thread, once the results of
  // every handler handed in before are shown (on_changed has run), with the
  // input held before it delivered first. False when the input may take
  // effect now: the caller delivers it itself. Input made while the window
  // closes is dropped (true, and `deliver` never runs); input during a
  // delivery (the delivered event's own) is never held.
  bool hold_input(std::function<void()> deliver);
  // Owner's thread: something handed in has not had its results shown yet.
  bool in_flight() const { return in_flight_ > 0; }
  // Owner's thread: pieces of input held now.
  std::size_t held_input() const { return held_.size(); }

 private:
  class RelayedPrompt final : public MessagePrompt {
   public:
    RelayedPrompt(PanelThread& thread, MessagePrompt& owner) : thread_(thread), owner_(owner) {}
    void show_message(std::string_view text) override { thread_.show_on_owner(text); }
    MessagePrompt& owner() { return owner_; }

   private:
    PanelThread& thread_;
    MessagePrompt& owner_;
  };

  struct Job {
    enum Kind { kEvent, kTick, kUnload };
    explicit Job(std::function<void(Form1&)> h, Kind kind = kEvent, std::function<void()> s = {})
        : handler(std::move(h)), tick(kind == kTick), unload(kind == kUnload), shown(std::move(s)) {}
    std::function<void(Form1&)> handler;
    bool tick;
    bool unload;
    std::function<void()> shown;  // on the owner's thread, once its results are shown
  };

  // Owner's thread: a job handed in, counted until its results are shown.
  void push_job(Job job);
  // Owner's thread: a job's results have been shown.
  void job_shown();
  // Owner's thread: delivers held input while nothing is in flight, then
  // hands in the tick that waited for it.
  void deliver_held();

  void loop();
  // `handed_in`: a job of jobs_, counted in flight until its results are shown.
  void run_job(Job& job, bool handed_in);
  void show_on_owner(std::string_view text);
  // Sends a copy of the controls to the owner, with `then` to run there.
  void send(std::function<void()> then, bool always);
  void relay(std::function<void(PanelListener&)> call);

  // PanelListener, as Form1 calls it.
  void read_cycle_completed(const Reading& reading) override;
  void register_written(int16_t register_byte, int16_t value, int16_t status) override;
  void mode_picked(int mode) override;
  void adapter_error(const std::string& message) override;

  RelayedPrompt relayed_prompt_;
  Form1* form_ = nullptr;
  Post post_;
  bool started_ = false;  // set once, on the owner's thread, before the thread starts

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool tick_waiting_ = false;
  int coalesced_ = 0;
  bool closing_ = false;
  bool stopping_ = false;
  // The jumper box: asked for by the panel's thread, then up on the owner's
  // side until the user closes it.
  enum class Box { kNone, kAsked, kUp };
  Box box_ = Box::kNone;
  bool box_tick_ = false;  // a tick came while it is up: it runs inside the pick
  std::function<void()> closed_;
  std::thread thread_;

  // Panel's thread only.
  std::shared_ptr<const ControlModel> last_sent_;
  uint64_t mirrored_generation_ = 0;  // of the controls last sent with on_changed
  // Owner's thread only.
  ControlModel shown_;
  std::vector<PanelListener*> listeners_;
  int in_flight_ = 0;  // jobs handed in whose results have not been shown
  std::deque<std::function<void()>> held_;
  bool delivering_ = false;
  bool tick_deferred_ = false;  // a tick waits for held input and its handlers
};

}  // namespace qlm
