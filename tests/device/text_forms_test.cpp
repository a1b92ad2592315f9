// The read cycle's text forms.
#include <gtest/gtest.h>

#include <clocale>
#include <locale>

#include "text_forms.h"

namespace qlm::test {
namespace {

// A value halfway between two integers goes to the even one, so 2.5 gives 2 while 3.5 gives 4. The
// cases 2.4999999 and 2.5000001 show that only an exact tie gets this treatment.
TEST(RoundHalfEven, TiesGoToTheEvenNeighbour) {
  struct Case {
    double value;
    long rounded;
  };
  for (const Case& c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{3.5, 4}, Case{-0.5, 0},
                        Case{-1.5, -2}, Case{-2.5, -2}, Case{5399.5, 5400}, Case{150.5, 150},
                        Case{0.0, 0}, Case{2.4999999, 2}, Case{2.5000001, 3}, Case{164.8, 165},
                        Case{4.566, 5}, Case{-0.7, -1}, Case{5399.967, 5400}})
    EXPECT_EQ(round_half_even(c.value), c.rounded) << c.value;
}

TEST(TextForms, IntegerAndBitTexts) {
  EXPECT_EQ(integer_text(0).view(), "0");
  EXPECT_EQ(integer_text(32767).view(), "32767");
  EXPECT_EQ(integer_text(5400).view(), "5400");
  EXPECT_EQ(bit_text(0), "0");
  EXPECT_EQ(bit_text(1), "1");
}

TEST(TextForms, FixedDecimals) {
  EXPECT_EQ(fixed_text(0.0, 3).view(), "0.000");
  EXPECT_EQ(fixed_text(0.0, 2).view(), "0.00");
  EXPECT_EQ(fixed_text(0.71291, 3).view(), "0.713");
  // The round-up carries through the 9 and the trailing zero stays: 93.44994 becomes 93.450, not
  // 93.45.
  EXPECT_EQ(fixed_text(93.44994, 3).view(), "93.450");
  EXPECT_EQ(fixed_text(900.0005, 2).view(), "900.00");
  EXPECT_EQ(fixed_text(0.004, 2).view(), "0.00");
}

// A locale whose decimal point is a comma, as a German desktop has.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

TEST(TextForms, TheDecimalPointIsAFullStopWhateverTheLocale) {
  // The locale owns the new facet and deletes it. The combined locale has no name, so this call
  // leaves the C locale alone; setlocale below changes that one separately.
  const std::locale saved = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  const std::string text(fixed_text(2.85195, 3).view());
  const std::string current(fixed_text(27.4666, 2).view());
  // Both locales are put back before the first expectation, so a failure message or a later test
  // never runs under the comma.
  std::setlocale(LC_ALL, "C");
  std::locale::global(saved);
  EXPECT_EQ(text, "2.852");
  EXPECT_EQ(current, "27.47");
  if (!german) GTEST_LOG_(INFO) << "de_DE.UTF-8 is not installed; checked with a comma numpunct only";
}

}  // namespace
}  // namespace qlm::test
