#pragma once
// A JSON document written straight into its text, in the form json_line
// gives a Json tree (no blanks, keys in the order written, numbers and
// strings as nlohmann::json prints them): for the documents a run prints
// once and never reads back, where building the tree first cost more than
// the rest of the run's work (a reading: some 250 nodes, a few hundred
// allocations).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qlm::tool {

class JsonText {
 public:
  // `capacity`: the bytes the document is expected to take, reserved at once.
  explicit JsonText(std::size_t capacity = 256) { text_.reserve(capacity); }

  JsonText& begin_object();
  JsonText& end_object();
  JsonText& begin_array();
  JsonText& end_array();
  // The next value's key; inside an object only.
  JsonText& key(std::string_view name);

  JsonText& value(int64_t number);
  JsonText& value(int number) { return value(static_cast<int64_t>(number)); }
  JsonText& value(double number);  // not finite: null, as nlohmann::json prints it
  JsonText& value(std::string_view text);
  JsonText& null();
  template <typename T>
  JsonText& value(const std::optional<T>& maybe) {
    return maybe ? value(*maybe) : null();
  }

  // The document on one line, '\n'-terminated; the writer is left empty.
  std::string line();

 private:
  void start_value();
  std::string text_;
  std::vector<bool> has_members_;  // per open object or array
  bool after_key_ = false;
};

}  // namespace qlm::tool
