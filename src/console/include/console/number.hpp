// Reading numbers from text and turning numbers into integers, as the toolkit's
// requests and the field editor's entry checks need them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace talvo::console {

// The single-precision number at the start of `text`: blanks are skipped
// anywhere, then an optional sign, digits with at most one decimal point and an
// optional exponent (E or e, optional sign, digits); reading stops at the first
// other character, and a text without digits reads as 0.
// Empty when the value lies outside the single-precision range.
std::optional<float> read_number(std::string_view text);

// `value` rounded to the nearest integer, halves away from zero (23.5 gives 24,
// -2.5 gives -3). Empty when the result lies outside -32768 to 32767.
std::optional<std::int16_t> round_to_int16(float value);

}  // namespace talvo::console
