/*
 * Checks the text helpers that make strings fit to show in a terminal or a message. Raw text gets
 * its control characters and backslashes escaped, text that is already printable gets only its
 * control characters escaped, and quoted text also has its inner quotes escaped. Named table cases
 * drive the first helper, direct comparisons the others.
 */
#include "printable_text.h"

#include <gtest/gtest.h>

namespace qlm::test {
namespace {

struct TextCase {
  std::string name, raw, printed;
  // GoogleTest calls this to describe a parameter, so a failing case shows its name and not its
  // raw control bytes.
  friend void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
};

class PrintableTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(PrintableTextTest, ControlCharactersAndBackslashesAreEscaped) {
  EXPECT_EQ(printable_text(GetParam().raw), GetParam().printed);
}

// Doubling the backslash keeps the result unambiguous: an ESC byte prints as \x1B, while those
// four characters typed out print as \\x1B.
INSTANTIATE_TEST_SUITE_P(
    Texts, PrintableTextTest,
    ::testing::Values(TextCase{"Plain", "/tmp/trace.log", "/tmp/trace.log"},
                      TextCase{"ClearScreen", "/tmp/\x1b[2J.log", "/tmp/\\x1B[2J.log"},
                      TextCase{"NewlineAndTab", "a\nb\tc\r", "a\\x0Ab\\x09c\\x0D"},
                      TextCase{"Delete", "a\x7f", "a\\x7F"},
                      TextCase{"Backslash", "C:\\x1B", "C:\\\\x1B"},
                      TextCase{"QuotesAndUtf8Stay", "'\"\xc3\xa9\"'", "'\"\xc3\xa9\"'"}),
    [](const auto& info) { return info.param.name; });

// A backend's text is printable already: its backslashes stay as they are
// (a Windows device path shown as the list shows it), control characters
// that slipped in are still escaped.
TEST(ControlFreeText, EscapesControlCharactersOnly) {
  EXPECT_EQ(control_free_text(R"(CP2112 A on \\?\hid#vid_10c4 was unplugged)"),
            R"(CP2112 A on \\?\hid#vid_10c4 was unplugged)");
  // The first \x1B is four typed characters and passes unchanged; the second is a real ESC byte
  // and comes out looking the same.
  EXPECT_EQ(control_free_text("serial \\x1B shown, \x1b[2J raw\n"), "serial \\x1B shown, \\x1B[2J raw\\x0A");
  EXPECT_EQ(control_free_text("del\x7f, '\"\xc3\xa9\"'"), "del\\x7F, '\"\xc3\xa9\"'");
}

TEST(QuotedText, QuotesAreEscapedInsideSoTheTextEndsWhereItsQuoteDoes) {
  EXPECT_EQ(quoted_text("plain"), "\"plain\"");
  EXPECT_EQ(quoted_text("back\\slash"), "\"back\\\\slash\"");
  EXPECT_EQ(quoted_text("two\nlines\t\x7F"), "\"two\\x0Alines\\x09\\x7F\"");
  EXPECT_EQ(quoted_text("say \"hi\""), "\"say \\\"hi\\\"\"");
  EXPECT_EQ(escaped_text("say \"hi\""), "say \\\"hi\\\"");
}

}  // namespace
}  // namespace qlm::test
