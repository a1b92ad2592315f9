#include "panel_thread.h"

#include <algorithm>
#include <string>

namespace qlm {

PanelThread::PanelThread(MessagePrompt& owner_prompt) : relayed_prompt_(*this, owner_prompt) {}

PanelThread::~PanelThread() { stop(); }

void PanelThread::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
    box_ = Box::kNone;  // nobody is left to close it
  }
  held_.clear();
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void PanelThread::attach(Form1& form) {
  form_ = &form;
  form.add_listener(*this);
  shown_ = form.controls();
}

void PanelThread::start(Post post) {
  post_ = std::move(post);
  shown_ = form_->controls();
  last_sent_ = std::make_shared<const ControlModel>(form_->controls());
  mirrored_generation_ = last_sent_->generation();
  started_ = true;
  thread_ = std::thread([this] { loop(); });
}

void PanelThread::post(std::function<void(Form1&)> handler) {
  if (!started()) {
    handler(*form_);
    shown_ = form_->controls();
    if (on_changed) on_changed();
    return;
  }
  push_job(Job(std::move(handler)));
}

void PanelThread::push_job(Job job) {
  {
    std::lock_guard lock(mutex_);
    if (closing_ || stopping_) return;
    if (job.tick) tick_waiting_ = true;
    jobs_.push_back(std::move(job));
  }
  ++in_flight_;
  wake_.notify_all();
}

void PanelThread::post_tick() {
  if (!started()) return post([](Form1& form) { form.Timer1_Timer(); });
  {
    std::lock_guard lock(mutex_);
    if (closing_ || stopping_) return;
    // Only a tick that comes while the user sees the box runs inside the pick.
    if (box_ == Box::kUp) {
      if (box_tick_) {
        ++coalesced_;
        return;
      }
      box_tick_ = true;
      wake_.notify_all();
      return;
    }
    if (tick_waiting_ || tick_deferred_) {
      ++coalesced_;
      return;
    }
    // The user's input goes first: the tick is handed in once nothing is in
    // flight and no input is held.
    if (in_flight_ > 0 || !held_.empty()) {
      tick_deferred_ = true;
      return;
    }
  }
  push_job(Job([](Form1& form) { form.Timer1_Timer(); }, Job::kTick));
}

bool PanelThread::hold_input(std::function<void()> deliver) {
  if (!started() || delivering_) return false;
  {
    std::lock_guard lock(mutex_);
    if (closing_ || stopping_) return true;
  }
  if (in_flight_ == 0 && held_.empty()) return false;
  held_.push_back(std::move(deliver));
  return true;
}

void PanelThread::job_shown() {
  --in_flight_;
  deliver_held();
}

void PanelThread::deliver_held() {
  if (delivering_) return;  // the delivery in progress goes on once it returns
  while (in_flight_ == 0 && !held_.empty()) {
    std::function<void()> deliver = std::move(held_.front());
    held_.pop_front();
    delivering_ = true;
    deliver();
    delivering_ = false;
  }
  if (in_flight_ == 0 && tick_deferred_) {
    tick_deferred_ = false;
    post_tick();
  }
}

void PanelThread::close(std::function<void()> closed) {
  if (!started()) {
    form_->Form_Unload();
    shown_ = form_->controls();
    if (closed) closed();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (closing_ || stopping_) return;
    closing_ = true;
    // A tick not yet started has nothing in progress to finish, and input
    // held for a panel that closes is dropped.
    in_flight_ -= static_cast<int>(std::erase_if(jobs_, [](const Job& job) { return job.tick; }));
    tick_waiting_ = false;
    tick_deferred_ = false;
    box_tick_ = false;
    held_.clear();
    closed_ = std::move(closed);
    jobs_.push_back(Job([](Form1& form) { form.Form_Unload(); }, Job::kUnload));
  }
  ++in_flight_;
  wake_.notify_all();
}

void PanelThread::when_done(std::function<void()> then) {
  if (!started()) return then();
  push_job(Job([](Form1&) {}, Job::kEvent, std::move(then)));
}

int PanelThread::coalesced_ticks() const {
  std::lock_guard lock(mutex_);
  return coalesced_;
}

void PanelThread::add_listener(PanelListener& listener) { listeners_.push_back(&listener); }

void PanelThread::remove_listener(PanelListener& listener) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), &listener), listeners_.end());
}

void PanelThread::loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (stopping_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    if (job.tick) tick_waiting_ = false;
    lock.unlock();
    run_job(job, true);
    if (job.unload) {
      send(std::move(closed_), true);  // closed_ is set once, before the unload is queued
      return;
    }
    lock.lock();
  }
}

void PanelThread::run_job(Job& job, bool handed_in) {
  job.handler(*form_);
  // Listener calls may have sent these controls already, but the window
  // mirrors on this call alone.
  const uint64_t now = form_->controls().generation();
  const bool changed = now != mirrored_generation_;
  if (!changed && !handed_in) return;
  mirrored_generation_ = now;
  send(
      [this, changed, handed_in, shown = std::move(job.shown)] {
        if (changed && on_changed) on_changed();
        if (handed_in) job_shown();
        if (shown) shown();
      },
      true);
}

void PanelThread::send(std::function<void()> then, bool always) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;  // the owner may be gone
  }
  const ControlModel& now = form_->controls();
  const bool changed = now.generation() != last_sent_->generation();
  if (!changed && !always) return;
  if (changed) last_sent_ = std::make_shared<const ControlModel>(now);
  // The shared pointer keeps this snapshot alive and unchanged when a later send replaces
  // last_sent_; shown_ is updated first so that the callback sees it.
  post_([this, model = last_sent_, then = std::move(then)] {
    shown_ = *model;
    if (then) then();
  });
}

// On the panel's thread, inside a mode pick: the owner shows the box; until
// it is closed, ticks run here as they come, as inside the window's modal loop.
void PanelThread::show_on_owner(std::string_view text) {
  if (!started()) return relayed_prompt_.owner().show_message(text);
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    box_ = Box::kAsked;
  }
  send(
      [this, shown = std::string(text)] {
        {
          std::lock_guard lock(mutex_);
          if (box_ == Box::kAsked) box_ = Box::kUp;
        }
        relayed_prompt_.owner().show_message(shown);
        {
          std::lock_guard lock(mutex_);
          box_ = Box::kNone;
        }
        wake_.notify_all();
      },
      true);
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return box_ == Box::kNone || stopping_ || box_tick_; });
    if (stopping_) return;
    // A tick that came before the box was closed runs first, as it did then.
    if (!box_tick_) return;
    box_tick_ = false;
    lock.unlock();
    Job tick([](Form1& form) { form.Timer1_Timer(); }, Job::kTick);
    run_job(tick, false);  // part of the pick, which is in flight
    lock.lock();
  }
}

void PanelThread::relay(std::function<void(PanelListener&)> call) {
  auto deliver = [this, call = std::move(call)] {
    call_listeners(listeners_, call);
  };
  if (!started()) {
    shown_ = form_->controls();
    return deliver();
  }
  send(std::move(deliver), true);
}

void PanelThread::read_cycle_completed(const Reading& reading) {
  // Captured by value, since delivery may come after this call has returned.
  relay([reading](PanelListener& l) { l.read_cycle_completed(reading); });
}

void PanelThread::register_written(int16_t register_byte, int16_t value, int16_t status) {
  relay([=](PanelListener& l) { l.register_written(register_byte, value, status); });
}

void PanelThread::mode_picked(int mode) {
  relay([mode](PanelListener& l) { l.mode_picked(mode); });
}

void PanelThread::adapter_error(const std::string& message) {
  relay([message](PanelListener& l) { l.adapter_error(message); });
}

}  // namespace qlm
