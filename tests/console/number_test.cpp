/*
 * Tables of texts and values pin down two conversions: read_number turns the start of a text into
 * an optional float, and round_to_int16 narrows a float to an optional 16-bit integer. In both, an
 * empty result means the value does not fit, while a text without a number still gives 0. One test
 * switches the process-wide locale and puts it back before its checks.
 */
#include "console/number.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace talvo::console {
namespace {

struct ReadCase {
  const char* text;
  float expected;
};

TEST(ReadNumber, ReadsTheNumberAtTheStartOfTheText) {
  // Blanks are skipped even inside a number, so "1 2" is 12, and an exponent without digits is
  // dropped, so "1e+" is 1. Range is judged on the whole value: "0.0001e42" is 1e38 and fits,
  // though 1e42 alone would not.
  const ReadCase cases[] = {
      {"12", 12},          {"-7", -7},           {"+3", 3},         {"1.0", 1},
      {" 5", 5},           {"12abc", 12},        {"3.25", 3.25f},   {".5", 0.5f},
      {"1,5", 1},          {"abc", 0},           {"", 0},           {"0", 0},
      {"00", 0},           {"0.0", 0},           {"-0", 0},         {"1.5.3", 1.5f},
      {"1 2", 12},         {"- 4", -4},          {"2e3", 2000},     {"2E-1", 0.2f},
      {"1e", 1},           {"1e+", 1},           {"1ex", 1},        {"-", 0},
      {".", 0},            {"30", 30},           {"  60  ", 60},    {"1e-60", 0},
      {"16777217", 16777216},  // nearest single-precision value
      {"inf", 0},          {"-inf", 0},          {"nan", 0},        {"infinity", 0},
      {"+.5e1", 5},        {"1e-40", 0},         {"-1e-50", 0},     {"1e-99999999999", 0},
      {"0.0001e42", 1e38f},
  };
  for (const ReadCase& c : cases) {
    const auto value = read_number(c.text);
    // Stops the test before an empty optional is dereferenced.
    ASSERT_TRUE(value.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(*value, c.expected) << '"' << c.text << '"';
  }
}

TEST(ReadNumber, BeyondSinglePrecisionIsAnOverflow) {
  // The largest float is about 3.4e38, so 4e38 overflows and 3e38 fits; "100e37" is 1e39 despite
  // its smaller exponent.
  EXPECT_FALSE(read_number("1e40").has_value());
  EXPECT_FALSE(read_number("+1e40").has_value());
  EXPECT_FALSE(read_number("-4e38").has_value());
  EXPECT_FALSE(read_number("100e37").has_value());
  EXPECT_FALSE(read_number("1e99999999999").has_value());
  EXPECT_TRUE(read_number("3e38").has_value());
}

// Too small for single precision is not an overflow but 0, and keeps its sign.
TEST(ReadNumber, BelowSinglePrecisionIsZeroWithItsSign) {
  for (const char* text : {"1e-50", "0.00001e-40", "1e-40"}) {
    // -0.0f equals 0.0f, so equality cannot show the sign; signbit does.
    ASSERT_EQ(read_number(text), 0.0f) << text;
    EXPECT_FALSE(std::signbit(*read_number(text))) << text;
  }
  for (const char* text : {"-1e-50", "-0.00001e-40", "-1e-40"}) {
    ASSERT_EQ(read_number(text), 0.0f) << text;
    EXPECT_TRUE(std::signbit(*read_number(text))) << text;
  }
}

// A locale whose decimal point is a comma changes nothing: "1.5" is 1.5.
TEST(ReadNumber, TheDecimalPointIsAPointInEveryLocale) {
  // Copied because a later setlocale call may overwrite the string it returned.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
      << "the locale de_DE.UTF-8 is missing: scripts/install-deps.sh test generates it";
  const std::optional<float> point = read_number("1.5");
  const std::optional<float> comma = read_number("1,5");
  const std::optional<float> exponent = read_number("2.5e1");
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(point, 1.5f);
  EXPECT_EQ(comma, 1.0f);
  EXPECT_EQ(exponent, 25.0f);
}

struct RoundCase {
  float value;
  std::optional<std::int16_t> expected;
};

TEST(RoundToInt16, HalvesGoAwayFromZeroAndTheRangeIsSixteenBits) {
  // The range applies after rounding: 32767.4 becomes 32767, but 32767.5 would become 32768.
  const RoundCase cases[] = {
      {23.5f, 24},        {16.5f, 17},        {16.4f, 16},          {28.5f, 29},
      {-2.5f, -3},        {-2.4f, -2},        {0.0f, 0},            {32767.4f, 32767},
      {-32768.4f, -32768}, {32767.5f, std::nullopt}, {-32768.5f, std::nullopt},
      {1e10f, std::nullopt}, {std::numeric_limits<float>::quiet_NaN(), std::nullopt},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(round_to_int16(c.value), c.expected) << c.value;
  }
}

}  // namespace
}  // namespace talvo::console
