// JsonText writes what nlohmann::json prints for the same document: numbers
// (shortest digits that read back, whole doubles with ".0", nothing finite
// as null), escapes, UTF-8 and bytes that are none, commas in nesting.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "json_text.h"
#include "reading_json.h"

namespace qlm::tool {
namespace {

// One document made in two ways: `write` drives the streaming writer and `tree` holds the same
// content for nlohmann::json. The two must be changed together, or the case compares different
// documents.
struct TextCase {
  const char* name;
  std::function<void(JsonText&)> write;
  Json tree;
  // GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
  // bytes of the struct. The names contain spaces, so they could not serve as test names.
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class JsonTextLikeTree : public ::testing::TestWithParam<TextCase> {};

TEST_P(JsonTextLikeTree, SameLine) {
  JsonText out;
  GetParam().write(out);
  // Whole strings are compared, so spacing, key order and the final newline count as well as the
  // values.
  EXPECT_EQ(out.line(), json_line(GetParam().tree));
}

// Pushes the items one by one so that the result is an array whatever they are; nlohmann::json
// reads a brace list made up only of string-first pairs as an object.
Json array_of(std::initializer_list<Json> items) {
  Json a = Json::array();
  for (const Json& j : items) a.push_back(j);
  return a;
}

// Takes doubles so that a whole number such as 1.0 is written as a double, with its ".0", and not
// as an integer.
JsonText& doubles(JsonText& out, std::initializer_list<double> values) {
  out.begin_array();
  for (double v : values) out.value(v);
  return out.end_array();
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
// The smallest subnormal; with kMax it covers both ends of the exponent range.
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonTextLikeTree,
    ::testing::Values(
        TextCase{"doubles",
                 [](JsonText& o) {
                   // The list has the negative zero, whose sign must survive, and 1e-4 beside
                   // 1e-5, where the text changes from plain digits to an exponent. 32767 /
                   // 350.637 is the largest raw voltage as a reading converts it.
                   doubles(o, {0.0, -0.0, 1.0, -2.5, 1e-5, 1e-4, 123.456, 1.0 / 3, 1e15, 1e16, 1e17,
                               407.2181938035597, 32767 / 350.637, kMax, kTiny, -kMax});
                 },
                 array_of({0.0, -0.0, 1.0, -2.5, 1e-5, 1e-4, 123.456, 1.0 / 3, 1e15, 1e16, 1e17,
                           407.2181938035597, 32767 / 350.637, kMax, kTiny, -kMax})},
        TextCase{"not finite is null", [](JsonText& o) { doubles(o, {kInf, -kInf, kNan}); },
                 array_of({kInf, -kInf, kNan})},
        TextCase{"integers",
                 [](JsonText& o) {
                   // The minimum has no positive counterpart in int64_t, so a writer that negated
                   // it before printing the digits would overflow.
                   o.begin_array().value(0).value(-1).value(32767).value(std::numeric_limits<int64_t>::min());
                   o.value(std::numeric_limits<int64_t>::max()).end_array();
                 },
                 array_of({0, -1, 32767, std::numeric_limits<int64_t>::min(),
                           std::numeric_limits<int64_t>::max()})},
        TextCase{"escapes",
                 [](JsonText& o) {
                   o.begin_array().value("q\"b\\s/").value(std::string_view("\x01\x1f\x7f\b\f\n\r\t", 8));
                   o.end_array();
                 },
                 array_of({"q\"b\\s/", std::string("\x01\x1f\x7f\b\f\n\r\t", 8)})},
        TextCase{"UTF-8 kept, a byte that is none replaced",
                 [](JsonText& o) { o.begin_array().value("25 \xC2\xB5" "A").value("bad \xFF byte").end_array(); },
                 array_of({"25 \xC2\xB5" "A", "bad \xFF byte"})},
        TextCase{"nesting and nulls",
                 [](JsonText& o) {
                   // Empty containers side by side test the comma rule: one before each item but
                   // the first, also after a container that held nothing. The array comes out as
                   // [{},[],null,null,0.5].
                   o.begin_object().key("a").begin_array().begin_object().end_object().begin_array().end_array();
                   // An empty optional writes null just as null() does; a filled one writes its
                   // number.
                   o.null().value(std::optional<double>()).value(std::optional<double>(0.5)).end_array();
                   // A key needs the same escaping as a string value. The keys are not in
                   // alphabetical order, so the case also requires both sides to keep the order of
                   // insertion.
                   o.key("k\"ey").begin_object().key("x").value(1).key("y").null().end_object();
                   o.key("e").begin_object().end_object().end_object();
                 },
                 Json{{"a", array_of({Json::object(), Json::array(), nullptr, nullptr, 0.5})},
                      {"k\"ey", {{"x", 1}, {"y", nullptr}}},
                      {"e", Json::object()}}}));

TEST(JsonText, LineEmptiesTheWriterForTheNextDocument) {
  JsonText out;
  out.begin_object().key("n").value(1).end_object();
  EXPECT_EQ(out.line(), "{\"n\":1}\n");
  out.begin_array().value(2).end_array();
  // Text or nesting state left from the first document would show here, as a repeated object or a
  // stray comma.
  EXPECT_EQ(out.line(), "[2]\n");
}

}  // namespace
}  // namespace qlm::tool
