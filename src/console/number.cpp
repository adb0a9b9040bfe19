#include "console/number.hpp"

#include <algorithm>
#include <charconv>  // std::from_chars: the same reading in every locale
#include <cmath>
#include <limits>
#include <string>

namespace talvo::console {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Collects the characters that form the number at the start of `text`, blanks
// left out: sign, digits with one point, exponent with its sign and digits.
// An exponent without digits ends the number before its letter.
std::string number_chars(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < text.size() && text[i] == ' ') ++i;
  };
  skip_blanks();
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) out += text[i++];
  bool point = false;
  bool digits = false;
  for (skip_blanks(); i < text.size(); skip_blanks()) {
    const char c = text[i];
    if (is_digit(c)) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    out += c;
    ++i;
  }
  if (!digits) return {};
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    std::string exponent = "e";
    ++i;
    skip_blanks();
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent += text[i++];
    bool exponent_digits = false;
    for (skip_blanks(); i < text.size() && is_digit(text[i]); skip_blanks()) {
      exponent += text[i++];
      exponent_digits = true;
    }
    if (exponent_digits) out += exponent;
  }
  return out;
}

// Whether a number that lies outside the single-precision range is too large
// rather than too small: the power of ten of its first significant digit is
// positive. `chars` is a number of number_chars that is not zero.
bool too_large(std::string_view chars) {
  const std::size_t e = std::min(chars.find('e'), chars.size());
  const std::string_view mantissa = chars.substr(0, e);
  const auto point = static_cast<long>(std::min(mantissa.find('.'), mantissa.size()));
  const auto first = static_cast<long>(mantissa.find_first_of("123456789"));
  const long power = first < point ? point - first - 1 : point - first;
  long exponent = 0;  // held within a bound that no single-precision number needs
  const std::string_view exponent_text = e < chars.size() ? chars.substr(e + 1) : std::string_view{};
  for (const char c : exponent_text) {
    if (is_digit(c)) exponent = std::min(exponent * 10 + (c - '0'), 100000L);
  }
  if (exponent_text.starts_with('-')) exponent = -exponent;
  return power + exponent > 0;
}

}  // namespace

std::optional<float> read_number(std::string_view text) {
  const std::string chars = number_chars(text);
  if (chars.empty()) return 0.0f;
  // from_chars takes no "+" sign, and number_chars lets no "inf" or "nan" through.
  const std::string_view digits = chars.front() == '+' ? std::string_view(chars).substr(1) : chars;
  float value = 0;
  const std::from_chars_result read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (read.ec == std::errc::result_out_of_range && too_large(chars)) return std::nullopt;
  // Too small for single precision, or only in its subnormal range: 0, with the sign.
  if (read.ec == std::errc::result_out_of_range || std::fabs(value) < std::numeric_limits<float>::min()) {
    return chars.front() == '-' ? -0.0f : 0.0f;
  }
  return value;
}

std::optional<std::int16_t> round_to_int16(float value) {
  const double wide = value;
  if (!(wide > -32768.5 && wide < 32767.5)) return std::nullopt;
  int whole = static_cast<int>(wide);  // toward zero
  if (wide - whole >= 0.5) {
    ++whole;
  } else if (whole - wide >= 0.5) {
    --whole;
  }
  return static_cast<std::int16_t>(whole);
}

}  // namespace talvo::console
