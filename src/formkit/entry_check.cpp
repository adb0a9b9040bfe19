// The entry check on Enter: type 1 takes any text, type 2 a whole number, any
// other type a number. A rejected entry gets a notice and is typed again.
#include <cmath>
#include <cstdint>
#include <optional>

#include "console/number.hpp"
#include "editor_internal.hpp"
#include "formkit/entries.hpp"

namespace talvo::formkit::editor {
namespace {

constexpr int kTextField = 1;
constexpr int kWholeNumberField = 2;

// True when `value` rounded down equals it. From 2^23 on every float is whole;
// below, truncation (no libm floor, which the program does not load) tells.
bool is_whole(float value) {
  constexpr float kAllWhole = 8388608.0f;
  if (std::fabs(value) >= kAllWhole) return true;
  return static_cast<float>(static_cast<std::int32_t>(value)) == value;
}

Step reject(FormKit& kit, int notice) {
  run_notice(kit, notice);
  return Step::StartAgain;
}

}  // namespace

Step CheckEntry(FormKit& kit) {
  if (kit.field_type == kTextField || kit.answer == "0") return LeaveEdit(kit);
  // An entry beyond the single-precision range is the user's mistake, not the
  // program's: it is rejected like any other entry that is no number of its kind.
  const std::optional<float> value = console::read_number(kit.answer);
  if (kit.field_type == kWholeNumberField) {
    if (!value || *value == 0) return reject(kit, entry::kReportNotInteger);
    kit.answer_number = *value;
    if (is_whole(kit.answer_number)) return LeaveEdit(kit);
    return reject(kit, entry::kReportNotInteger);
  }
  if (!value) return reject(kit, entry::kReportNotNumeric);
  kit.answer_number = *value;
  if (kit.answer_number == 0) return reject(kit, entry::kReportNotNumeric);
  return LeaveEdit(kit);
}

}  // namespace talvo::formkit::editor
