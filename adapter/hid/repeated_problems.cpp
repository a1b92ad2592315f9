/*
 * Counts problems by kind, comparing the kind's text, and passes the messages to the callback.
 */
#include "repeated_problems.h"

namespace qlm::hid {

void RepeatedProblems::occurred(const std::string& condition, const std::string& text) {
  for (Kind& k : kinds_)
    if (k.condition == condition) {
      ++k.count;
      return;
    }
  kinds_.push_back({condition, 1});
  say_(text);
}

void RepeatedProblems::say_counts(const char* how) {
  for (const Kind& k : kinds_)
    if (k.count > 1) say_(k.condition + ": " + std::to_string(k.count) + " times " + std::string(how));
  // Forgetting the kinds makes the next occurrence count as a first one, said in full again.
  kinds_.clear();
}

}  // namespace qlm::hid
