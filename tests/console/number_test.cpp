#include "console/number.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace talvo::console {
namespace {

struct ReadCase {
  const char* text;
  float expected;
};

TEST(ReadNumber, ReadsTheNumberAtTheStartOfTheText) {
  const ReadCase cases[] = {
      {"12", 12},          {"-7", -7},           {"+3", 3},         {"1.0", 1},
      {" 5", 5},           {"12abc", 12},        {"3.25", 3.25f},   {".5", 0.5f},
      {"1,5", 1},          {"abc", 0},           {"", 0},           {"0", 0},
      {"00", 0},           {"0.0", 0},           {"-0", 0},         {"1.5.3", 1.5f},
      {"1 2", 12},         {"- 4", -4},          {"2e3", 2000},     {"2E-1", 0.2f},
      {"1e", 1},           {"1e+", 1},           {"1ex", 1},        {"-", 0},
      {".", 0},            {"30", 30},           {"  60  ", 60},    {"1e-60", 0},
      {"16777217", 16777216},  // nearest single-precision value
  };
  for (const ReadCase& c : cases) {
    const auto value = read_number(c.text);
    ASSERT_TRUE(value.has_value()) << '"' << c.text << '"';
    EXPECT_EQ(*value, c.expected) << '"' << c.text << '"';
  }
}

TEST(ReadNumber, BeyondSinglePrecisionIsAnOverflow) {
  EXPECT_FALSE(read_number("1e40").has_value());
  EXPECT_FALSE(read_number("-4e38").has_value());
  EXPECT_TRUE(read_number("3e38").has_value());
}

struct RoundCase {
  float value;
  std::optional<std::int16_t> expected;
};

TEST(RoundToInt16, HalvesGoAwayFromZeroAndTheRangeIsSixteenBits) {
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
