#pragma once
// Problems of a bridge said once each while they last: a bridge that answers
// every transfer wrongly would otherwise print a line per transfer. Each
// kind of problem is said at its first occurrence, with what showed it; when
// the trouble ends (a transfer succeeds, the bridge is closed or unplugged),
// each kind that came again says how often it came in all.
#include <functional>
#include <string>
#include <vector>

namespace qlm::hid {

class RepeatedProblems {
 public:
  using Say = std::function<void(const std::string&)>;
  explicit RepeatedProblems(Say say) : say_(std::move(say)) {}

  // `condition`: the kind (the same text each time); `text`: this occurrence.
  void occurred(const std::string& condition, const std::string& text);
  // The trouble is over; `how` ends the count's line ("until a transfer succeeded").
  // A literal: no string is made on the success path, which calls nothing.
  void end(const char* how) {
    if (!kinds_.empty()) say_counts(how);
  }

 private:
  void say_counts(const char* how);
  struct Kind {
    std::string condition;
    long count;
  };
  Say say_;
  std::vector<Kind> kinds_;  // in the order first seen; a handful at most
};

}  // namespace qlm::hid
