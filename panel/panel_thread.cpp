/*
 * Hands events from the owner's thread to one worker thread through a mutex-guarded queue, and
 * carries results back as posted work. post(), post_tick() and close() queue jobs; loop() takes
 * them one by one, and run_job() and relay() go through send(), which posts an immutable snapshot
 * of the controls with the callback to run after it. Once start() has run, these methods leave the
 * form to the worker alone, while shown_ and the listener list belong to the owner, so neither
 * side needs the mutex for them.
 */
#include "panel_thread.h"

#include <algorithm>
#include <string>

namespace qlm {

PanelThread::PanelThread(MessagePrompt& owner_prompt) : relayed_prompt_(*this, owner_prompt) {}

PanelThread::~PanelThread() { stop(); }

void PanelThread::stop() {
  {
    // Set under the mutex, so the worker cannot check its wait condition, miss the flag and then
    // sleep through the notification.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    jobs_.clear();
    box_ = Box::kNone;  // nobody is left to close it
  }
  wake_.notify_all();
  // Joined without the mutex, which the worker needs to see the flag and leave; joinable() makes a
  // second stop() harmless.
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
  {
    std::lock_guard lock(mutex_);
    if (closing_ || stopping_) return;
    jobs_.push_back({std::move(handler)});
  }
  wake_.notify_all();
}

void PanelThread::post_tick() {
  if (!started()) return post([](Form1& form) { form.Timer1_Timer(); });
  {
    std::lock_guard lock(mutex_);
    if (closing_ || stopping_) return;
    // Only a tick that comes while the user sees the box runs inside the pick.
    const bool box_up = box_ == Box::kUp;
    // Two separate flags: a tick queued before the box opened stays in jobs_ and does not use up
    // the box's own slot. If three ticks come during one long handler, the first is queued and the
    // other two only raise coalesced_ by 2.
    bool& waiting = box_up ? box_tick_ : tick_waiting_;
    if (waiting) {
      ++coalesced_;
      return;
    }
    waiting = true;
    if (box_up) {
      wake_.notify_all();
      return;
    }
    jobs_.push_back({[](Form1& form) { form.Timer1_Timer(); }, true});
  }
  wake_.notify_all();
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
    // A tick not yet started has nothing in progress to finish.
    std::erase_if(jobs_, [](const Job& job) { return job.tick; });
    tick_waiting_ = false;
    box_tick_ = false;
    closed_ = std::move(closed);
    jobs_.push_back({[](Form1& form) { form.Form_Unload(); }, false, true});
  }
  wake_.notify_all();
}

void PanelThread::when_done(std::function<void()> then) {
  if (!started()) return then();
  // The callback is sent from inside a queued job, so it follows whatever earlier jobs sent. If
  // the panel is closing or stopping, post() drops the job and the callback does not run.
  post([this, then = std::move(then)](Form1&) mutable { send(std::move(then), true); });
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
    // Handlers run unlocked: the owner can queue more events meanwhile, and send() takes this same
    // non-recursive mutex.
    lock.unlock();
    run_job(job);
    if (job.unload) {
      send(std::move(closed_), true);  // closed_ is set once, before the unload is queued
      return;
    }
    lock.lock();
  }
}

void PanelThread::run_job(Job& job) {
  job.handler(*form_);
  // Listener calls may have sent these controls already, but the window
  // mirrors on this call alone.
  const uint64_t now = form_->controls().generation();
  // With mirrored generation 7, a listener call may already have sent 8; it still differs from 7
  // here, so on_changed is posted with that same snapshot.
  if (now == mirrored_generation_) return;
  mirrored_generation_ = now;
  send(
      [this] {
        if (on_changed) on_changed();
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
    Job tick{[](Form1& form) { form.Timer1_Timer(); }, true};
    run_job(tick);
    lock.lock();
  }
}

void PanelThread::relay(std::function<void(PanelListener&)> call) {
  auto deliver = [this, call = std::move(call)] {
    // Iterates over a copy because a listener may add or remove listeners during its call; the
    // lookup skips those removed meanwhile, and new ones wait for the next event.
    const std::vector<PanelListener*> now = listeners_;
    for (PanelListener* l : now)
      if (std::find(listeners_.begin(), listeners_.end(), l) != listeners_.end()) call(*l);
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
