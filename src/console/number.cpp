#include "number.hpp"

#include <charconv>
#include <cmath>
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

}  // namespace

std::optional<float> read_number(std::string_view text) {
  const std::string chars = number_chars(text);
  if (chars.empty()) return 0.0f;
  // from_chars takes no leading '+' and reads one correctly rounded float.
  const bool negative = chars.front() == '-';
  const std::size_t start = (chars.front() == '-' || chars.front() == '+') ? 1 : 0;
  float value = 0;
  const auto [end, error] = std::from_chars(chars.data() + start, chars.data() + chars.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large is an overflow. Tell them apart by
    // the exponent the text asks for.
    const double wide = std::strtod(chars.c_str(), nullptr);
    if (std::fabs(wide) < 1.0) return negative ? -0.0f : 0.0f;
    return std::nullopt;
  }
  if (error != std::errc{}) return 0.0f;
  return negative ? -value : value;
}

std::optional<std::int16_t> round_to_int16(float value) {
  const double rounded = std::round(static_cast<double>(value));  // halves away from zero
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) return std::nullopt;
  return static_cast<std::int16_t>(rounded);
}

}  // namespace talvo::console
