/*
 * Keeps module time as an anchor pair, a wall time and the module time that held then, and adds
 * the wall time run since, as the mode dictates. Changing the setting or stepping first moves the
 * anchor to the present, so time already passed keeps its old pace. Saving and loading carry the
 * setting, the anchors and the floor as one line.
 */
#include "module_clock.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace qlm {

ModuleClock::ModuleClock(int64_t wall_ms) : anchor_wall_ms_(wall_ms) {}

int64_t ModuleClock::now(int64_t wall_ms) const {
  const int64_t since = wall_ms - anchor_wall_ms_;
  int64_t run = 0;
  // With the anchor at module time 400 and factor 2.5, 1000 ms of wall time reads 2900. Frozen and
  // stepped clocks leave run at 0.
  switch (setting_.mode) {
    case ClockSetting::Mode::kWall: run = since; break;
    case ClockSetting::Mode::kSpeed: run = std::llround(static_cast<double>(since) * setting_.factor); break;
    case ClockSetting::Mode::kFrozen:
    case ClockSetting::Mode::kStepped: break;
  }
  // A wall time before the anchor makes run negative; the floor stops the result there.
  return std::max(anchor_module_ms_ + run, latest_ms_);
}

void ModuleClock::anchor(int64_t wall_ms) {
  // Must come first: now() still needs the old wall anchor.
  anchor_module_ms_ = now(wall_ms);
  latest_ms_ = anchor_module_ms_;
  anchor_wall_ms_ = wall_ms;
}

void ModuleClock::set(const ClockSetting& setting, int64_t wall_ms) {
  // Under the old setting; otherwise 1000 ms run at wall pace would become 10000 on a switch to
  // factor 10.
  anchor(wall_ms);
  setting_ = setting;
}

void ModuleClock::advance(int64_t ms, int64_t wall_ms) {
  anchor(wall_ms);
  anchor_module_ms_ += std::max<int64_t>(ms, 0);
  latest_ms_ = anchor_module_ms_;
}

void ModuleClock::cycle_ended(int64_t wall_ms) {
  if (setting_.mode == ClockSetting::Mode::kStepped) advance(setting_.step_ms, wall_ms);
}

void ModuleClock::restart(const ClockSetting& setting, int64_t wall_ms) {
  setting_ = setting;
  anchor_wall_ms_ = wall_ms;
  anchor_module_ms_ = 0;
  // Left at its old value, this floor would hold now() above 0.
  latest_ms_ = 0;
}

std::string ModuleClock::save() const {
  std::ostringstream out;
  out << "clock " << static_cast<int>(setting_.mode) << ' ' << setting_.step_ms << ' ';
  char factor[32];
  // Shortest text that reads back as the same double, so a reloaded clock compares equal.
  const auto [end, ec] = std::to_chars(factor, factor + sizeof factor, setting_.factor);
  out.write(factor, ec == std::errc() ? end - factor : 0);
  out << ' ' << anchor_wall_ms_ << ' ' << anchor_module_ms_ << ' ' << latest_ms_;
  return out.str();
}

bool ModuleClock::load(std::string_view text) {
  if (!text.starts_with("clock ")) return false;
  text.remove_prefix(6);
  auto take = [&text](auto& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (!text.empty()) {
      if (text.front() != ' ') return false;
      text.remove_prefix(1);
    }
    return true;
  };
  int mode = 0;
  ClockSetting setting;
  int64_t wall = 0, module = 0, latest = 0;
  if (!take(mode) || !take(setting.step_ms) || !take(setting.factor) || !take(wall) || !take(module) ||
      !take(latest) || !text.empty())
    return false;
  // Written as a negation so that NaN fails too.
  if (mode < 0 || mode > static_cast<int>(ClockSetting::Mode::kSpeed) || setting.step_ms < 0 ||
      !(setting.factor > 0) || !std::isfinite(setting.factor) || module < 0 || latest < 0)
    return false;
  setting.mode = static_cast<ClockSetting::Mode>(mode);
  setting_ = setting;
  anchor_wall_ms_ = wall;
  anchor_module_ms_ = module;
  latest_ms_ = latest;
  return true;
}

}  // namespace qlm
