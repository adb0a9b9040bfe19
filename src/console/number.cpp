#include "number.hpp"

#include <cerrno>
#include <cstdlib>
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
  errno = 0;
  const float value = std::strtof(chars.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(value)) return std::nullopt;
  if (errno == ERANGE && std::fabs(value) < 1.0f) return chars.front() == '-' ? -0.0f : 0.0f;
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
