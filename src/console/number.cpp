#include "console/number.hpp"

#include <locale.h>  // newlocale: the C locale's decimal point, whatever the program's
#include <stdlib.h>  // strtof_l

#include <algorithm>
#include <cerrno>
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
  // The C library's reading, correctly rounded, in the C locale whatever the
  // program's is (it is the size of the program that std::from_chars would
  // add with its own). number_chars lets no "inf", "nan" or hex through.
  static const locale_t c_numbers = ::newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  errno = 0;
  const float value = ::strtof_l(chars.c_str(), nullptr, c_numbers);
  const bool out_of_range = errno == ERANGE;
  if (out_of_range && too_large(chars)) return std::nullopt;
  // Too small for single precision, or only in its subnormal range: 0, with the sign.
  if (out_of_range || std::fabs(value) < std::numeric_limits<float>::min()) {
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
