// Reading a snapshot file's text back: every part of it checked, the first
// problem named with where it is.
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <vector>

#include "read_sequence.h"
#include "snapshot.h"

namespace qlm::tool {

namespace {

using Json = nlohmann::json;

// "a string", "an array", ...; a number shown with its value.
std::string described(const Json& value) {
  // The dumped number is cut at 24 characters, so that a very long one cannot swell the one-line
  // error.
  if (value.is_number()) {
    std::string text = value.dump();
    return text.size() > 24 ? text.substr(0, 24) + "..." : text;
  }
  if (value.is_string()) {
    // dump() quotes and escapes the string, so a line break in it cannot split the error line. The
    // cut drops the closing quote, which is put back: 30 plain letters dump to 32 characters and
    // come out as the opening quote, 23 letters, three dots and a quote.
    std::string text = value.dump();
    return "the string " + (text.size() > 24 ? text.substr(0, 24) + "...\"" : text);
  }
  const std::string name = value.type_name();
  return (name == "object" || name == "array" ? "an " : "a ") + name;
}

// The parse's outcome so far: the first problem wins.
struct Checker {
  // Empty as long as nothing was refused. parse_snapshot() hands this text on as the parse's
  // error.
  std::string error;

  // Returns false in every case, so that a check can record its problem and fail in a single
  // return statement.
  bool refuse(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }

  // Refuses on the first key outside `allowed`. It does not ask whether the allowed ones are
  // there: integer() and the find() calls of the callers do that.
  bool only_keys(const Json& object, std::initializer_list<const char*> allowed,
                 const std::string& where) {
    for (const auto& [key, value] : object.items()) {
      bool known = false;
      for (const char* name : allowed) known = known || key == name;
      if (!known)
        return refuse("unknown key \"" + key + "\"" + (where.empty() ? "" : " in " + where));
    }
    return true;
  }

  // object[key] as an integer in [low, high].
  bool integer(const Json& object, const char* key, const std::string& where, int low, int high,
               int& out) {
    // The name used in messages: "chip" and "id" give "chip.id", while an empty `where`, the top
    // level, gives the bare key.
    const std::string path = where.empty() ? key : where + "." + key;
    const auto it = object.find(key);
    if (it == object.end()) return refuse(path + " is missing");
    const auto range = std::to_string(low) + ".." + std::to_string(high);
    // A whole number too large for 64 bits reaches here as a double.
    if (it->is_number_float() && std::isfinite(it->get<double>()) &&
        it->get<double>() == std::floor(it->get<double>()) &&
        (it->get<double>() < low || it->get<double>() > high))
      return refuse(path + " is " + described(*it) + ", outside " + range);
    // Catches the floats that the test above lets through: 2.5 has a fraction, and 3.0 is whole
    // and may be in range but was not written as an integer. Strings, booleans and null end here
    // too.
    if (!it->is_number_integer()) return refuse(path + " is " + described(*it) + ", not an integer");
    // Above 2^63-1 a number is unsigned only: said as it was written.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(high))
      return refuse(path + " is " + std::to_string(it->get<uint64_t>()) + ", outside " + range);
    // The cast cannot overflow: an unsigned value above `high` has just been refused. That test
    // casts `high` to unsigned, so callers must not pass a negative one.
    const long long value = it->is_number_unsigned() ? static_cast<long long>(it->get<uint64_t>())
                                                     : it->get<long long>();
    // What is left for this test is mostly the low end, such as -1 where `low` is 0, since the
    // reader stores negative numbers as signed.
    if (value < low || value > high)
      return refuse(path + " is " + std::to_string(value) + ", outside " + range);
    // `out` is written only on success; after a refusal it keeps what the caller put there.
    out = static_cast<int>(value);
    return true;
  }
};

// Entries may come in any order: each is placed by its register byte, not by its position in the
// file. On a refusal `s` may be partly filled, and the caller then drops it.
bool parse_registers(Checker& check, const Json& registers, Snapshot& s) {
  if (!registers.is_array())
    return check.refuse("registers is " + described(registers) + ", not an array");
  // For each slot in read order, the position in the file's array of the entry that filled it, or
  // -1. It serves both the duplicate message and the search for missing bytes.
  std::array<int, kReadsPerCycle> seen_at;
  seen_at.fill(-1);
  for (std::size_t i = 0; i < registers.size(); ++i) {
    const std::string where = "registers[" + std::to_string(i) + "]";
    const Json& entry = registers[i];
    if (!entry.is_object()) return check.refuse(where + " is " + described(entry) + ", not an object");
    if (!check.only_keys(entry, {"byte", "value"}, where)) return false;
    int byte = 0, value = 0;
    if (!check.integer(entry, "byte", where, 0, 255, byte)) return false;
    // 0..255 is only the range of a byte; the chip is read at fewer. The -1 for the others must be
    // refused before `index` is used on the arrays below.
    const int index = read_index_of(byte);
    if (index < 0)
      return check.refuse(where + ".byte " + std::to_string(byte) +
                          " is not a register byte the chip is read at");
    if (seen_at[index] >= 0)
      return check.refuse(where + ": register byte " + std::to_string(byte) +
                          " appears twice (also registers[" + std::to_string(seen_at[index]) + "])");
    seen_at[index] = static_cast<int>(i);
    if (!check.integer(entry, "value", where, 0, 255, value)) return false;
    s.values[index] = static_cast<uint8_t>(value);
  }
  // Unknown and repeated bytes were refused above, so an empty slot is the one way left to be
  // incomplete. The count goes up only for empty slots, and `missing++ == 0` holds at the first of
  // them, which makes first_missing the first in read order, not the lowest number.
  int missing = 0;
  int first_missing = -1;
  for (int i = 0; i < kReadsPerCycle; ++i)
    if (seen_at[i] < 0 && missing++ == 0) first_missing = read_steps()[i].register_byte;
  if (missing == 1)
    return check.refuse("registers: register byte " + std::to_string(first_missing) + " is missing");
  if (missing > 1)
    return check.refuse("registers: " + std::to_string(missing) + " of " +
                        std::to_string(kReadsPerCycle) + " register bytes are missing, the first " +
                        std::to_string(first_missing));
  return true;
}

// "line 3, column 5" of the byte at `offset`, as the JSON reader counts them.
std::string position_of(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const std::size_t line_start = before.rfind('\n');
  const auto line = std::count(before.begin(), before.end(), '\n') + 1;
  const std::size_t column = offset - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Finds a key given twice in one object while the document is read (the JSON
// reader itself keeps the last one silently), and names where it is.
class DuplicateKeys {
 public:
  // Called by the JSON reader for each parse event, in document order. The return value true tells
  // it to keep the element, so watching changes nothing in the document.
  bool on_event(Json::parse_event_t event, const Json& parsed) {
    using E = Json::parse_event_t;
    switch (event) {
      case E::object_start:
      case E::array_start:
        // Must come before the push: the new object or array counts as an element of the one
        // around it, whose frame is still the last.
        enter_element();
        frames_.push_back({event == E::object_start});
        break;
      case E::object_end:
      case E::array_end:
        frames_.pop_back();
        break;
      case E::key:
        // insert() reports false for a key this object already had. Only the first duplicate in
        // the document is kept. Key events come only inside an object, so there is a frame to look
        // at.
        if (Frame& f = frames_.back(); !f.keys.insert(parsed.get<std::string>()).second && found_.empty()) {
          const std::string where = path();
          found_ = "the key \"" + parsed.get<std::string>() + "\" appears twice" +
                   (where.empty() ? "" : " in " + where);
        } else {
          f.key = parsed.get<std::string>();
        }
        break;
      case E::value:
        enter_element();
        break;
    }
    return true;
  }
  const std::string& found() const { return found_; }

 private:
  struct Frame {
    // False for an array.
    bool object;
    std::set<std::string> keys{};
    std::string key{};  // of an object: the member being read
    int elements = 0;   // of an array: how many have begun
  };

  // Only array elements are counted; a member of an object is named by its key, and the outermost
  // value has no place to name.
  void enter_element() {
    if (!frames_.empty() && !frames_.back().object) ++frames_.back().elements;
  }

  // "registers[3]" for the innermost object being read.
  std::string path() const {
    // The last frame is left out, being the object whose place is asked for. For a duplicate in
    // the fourth entry of registers, the outer frame gives "registers" and the array's, with 4
    // elements begun, gives "[3]".
    std::string where;
    for (std::size_t i = 0; i + 1 < frames_.size(); ++i) {
      const Frame& f = frames_[i];
      if (f.object)
        where += (where.empty() ? "" : ".") + f.key;
      else
        where += "[" + std::to_string(f.elements - 1) + "]";
    }
    return where;
  }

  // The objects and arrays still open, outermost first.
  std::vector<Frame> frames_;
  std::string found_;
};

}  // namespace

// Returns either a snapshot or an error, never both. The checks run from the coarse to the fine:
// size, text, syntax, duplicate keys, kind of file, format, then the contents. Later steps rely on
// earlier ones.
SnapshotParse parse_snapshot(std::string_view text) {
  if (text.size() > kMaxSnapshotBytes)
    return {std::nullopt, "too large for a snapshot (more than 1 MiB)"};
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return {std::nullopt, "empty: no JSON in it"};
  // The JSON reader would take a NUL byte for the end of the text and leave
  // what follows unread.
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos)
    return {std::nullopt, "not JSON: " + position_of(text, nul) + ": a NUL byte"};
  Json doc;
  DuplicateKeys duplicates;
  try {
    // Each event passes through `duplicates`, which is asked for its finding only once the whole
    // text has parsed; a syntax error therefore comes before a duplicate key.
    doc = Json::parse(text.begin(), text.end(), [&](int, Json::parse_event_t event, Json& parsed) {
      return duplicates.on_event(event, parsed);
    });
  } catch (const Json::parse_error& e) {
    std::string what = e.what();
    // "[json.exception.parse_error.101] parse error at line 3, column 5: ..."
    const std::string lead = "parse error at ";
    if (const auto at = what.find(lead); at != std::string::npos) what = what.substr(at + lead.size());
    return {std::nullopt, "not JSON: " + what};
  } catch (const Json::exception& e) {
    // A number beyond the range of a double: "[json.exception.out_of_range.406]
    // number overflow parsing '1e400'".
    std::string what = e.what();
    if (const auto at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
    return {std::nullopt, "not JSON: " + what};
  }
  if (!duplicates.found().empty()) return {std::nullopt, duplicates.found()};
  Checker check;
  Snapshot s;
  if (!doc.is_object()) return {std::nullopt, "not a snapshot: the file holds " + described(doc) + ", not an object"};
  const auto type = doc.find("type");
  if (type == doc.end()) return {std::nullopt, "not a snapshot: it has no \"type\" key"};
  if (!type->is_string() || type->get<std::string>() != "snapshot")
    return {std::nullopt, "not a snapshot: its type is " + described(*type) +
                              (type->is_string() && *type == "reading"
                                   ? " (qlm6610 dump writes snapshots)"
                                   : "")};
  int format = 0;
  // The wide range lets an unknown format such as 2 through to the message below, which says which
  // format is read. This also comes before the check for unknown keys, so that a file of another
  // format is refused for its format and not for a key.
  if (!check.integer(doc, "format", "", 0, 1 << 30, format)) return {std::nullopt, check.error};
  if (format != kSnapshotFormat)
    return {std::nullopt, "snapshot format " + std::to_string(format) + " is not known (this program reads format " +
                              std::to_string(kSnapshotFormat) + ")"};
  if (!check.only_keys(doc, {"type", "format", "time", "address", "chip", "registers"}, ""))
    return {std::nullopt, check.error};
  // The one key that may be absent; the time is then empty. Its text is taken as it stands,
  // without a check that it is a time.
  if (const auto time = doc.find("time"); time != doc.end()) {
    if (!time->is_string()) return {std::nullopt, "time is " + described(*time) + ", not a string"};
    s.time = time->get<std::string>();
  }
  if (!check.integer(doc, "address", "", kFirstAddress, kLastAddress, s.address))
    return {std::nullopt, check.error};
  const auto chip = doc.find("chip");
  if (chip == doc.end()) return {std::nullopt, "chip is missing"};
  if (!chip->is_object()) return {std::nullopt, "chip is " + described(*chip) + ", not an object"};
  // The || stops at the first refusal, whose message is then in check.error.
  if (!check.only_keys(*chip, {"id", "revision"}, "chip") ||
      !check.integer(*chip, "id", "chip", 0, 3, s.chip_id) ||
      !check.integer(*chip, "revision", "chip", 0, 3, s.chip_revision))
    return {std::nullopt, check.error};
  const auto registers = doc.find("registers");
  if (registers == doc.end()) return {std::nullopt, "registers is missing"};
  if (!parse_registers(check, *registers, s)) return {std::nullopt, check.error};
  // Needs the registers filled in. The chip's identity is in the file twice, as the chip object
  // and within this register byte, and the two must agree.
  const int faults = s.value_of(register_byte(kRegFaults));
  const int id = field_info(FieldId::chip_id).value_in(faults);
  const int revision = field_info(FieldId::chip_revision).value_in(faults);
  if (id != s.chip_id || revision != s.chip_revision)
    return {std::nullopt, "chip (id " + std::to_string(s.chip_id) + ", revision " +
                              std::to_string(s.chip_revision) + ") does not match register byte 0 (id " +
                              std::to_string(id) + ", revision " + std::to_string(revision) + ")"};
  return {s, ""};
}

}  // namespace qlm::tool
