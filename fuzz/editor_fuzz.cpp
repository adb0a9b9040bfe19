// Key sequences into the field editor on the headless console, with a request,
// preset and flags drawn from the input within the limits its callers keep.
//
// Input: the label's length (byte mod 77) and its bytes (a comma stands for a
// "."), the width (byte mod 77 - label length), the type (one of seven
// spellings), the flags (bit 0 force_upper; bits 1-2 give help_returns 1, 1, 0
// or 2), the preset's length (byte mod width + 1) and its bytes; the rest are
// keys (see script_keys). The edit is called again after every exit until the
// keys run out or the run ends.
//
// What must hold: the editor's rules whenever it waits for a key; after each
// exit, what the exit table promises; the run ends only by a stop (End twice,
// Ctrl+C), never by a fatal report. (Column 80 is not checked here: a long
// rejected number makes a notice of 80 characters or more, which wraps and
// scrolls as every message does; the dialogue asks for text only.)
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_keys.hpp"
#include "support/editor_invariants.hpp"

namespace talvo::fuzz {
namespace {

constexpr int kLongestField = 76;  // label length + width: "]" in column 79 at the latest
constexpr std::array<const char*, 7> kTypes = {"1", "2", "0", "3", "-7", "1.4", "2.5"};
constexpr std::array<std::int16_t, 4> kHelpReturns = {1, 1, 0, 2};

struct Setting {
  std::string label;
  int width = 0;
  std::string type;
  std::string preset;
  std::int16_t force_upper = 0;
  std::int16_t help_returns = 1;

  std::string request() const { return label + "," + std::to_string(width) + "," + type; }
};

Setting read_setting(ByteReader& input) {
  Setting setting;
  const std::size_t label_length = input.next() % (kLongestField + 1);
  setting.label = input.text(label_length);
  for (char& c : setting.label) {
    if (c == ',') c = '.';
  }
  setting.width = input.next() % (kLongestField + 1 - static_cast<int>(setting.label.size()));
  setting.type = kTypes[input.next() % kTypes.size()];
  const std::uint8_t flags = input.next();
  setting.force_upper = flags & 1;
  setting.help_returns = kHelpReturns[(flags >> 1) & 3];
  setting.preset = input.text(input.next() % static_cast<std::size_t>(setting.width + 1));
  return setting;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code >= 32 && code <= 126 && c != '"' && c != '\\') {
      out += c;
    } else {
      out += "\\x" + std::string(1, "0123456789ABCDEF"[code >> 4]) + "0123456789ABCDEF"[code & 15];
    }
  }
  return out + "\"";
}

std::string described(const Setting& setting) {
  return "request " + quoted(setting.request()) + ", preset " + quoted(setting.preset) +
         ", force_upper " + std::to_string(setting.force_upper) + ", help_returns " +
         std::to_string(setting.help_returns);
}

// What every exit promises: its code, " " for exits 2 to 5, the key's code in
// answer_number for exit 4, preset empty, insert mode off, the normal cursor.
std::vector<std::string> exit_faults(const formkit::FormKit& kit, const Setting& setting) {
  std::vector<std::string> faults;
  const int exit_code = kit.exit_code;
  const std::string after = "after exit " + std::to_string(exit_code) + ": ";
  if (exit_code < 1 || exit_code > 5) faults.push_back(after + "no such exit code");
  if (exit_code >= 2 && kit.answer != " ") faults.push_back(after + "answer " + quoted(kit.answer));
  if (exit_code == 1 && (kit.answer.empty() || kit.answer.size() > static_cast<std::size_t>(setting.width))) {
    faults.push_back(after + "answer " + quoted(kit.answer) + " does not fit the field");
  }
  if (exit_code == 1 && setting.type == "1" && kit.answer_number != 0) faults.push_back(after + "a number from text");
  if (exit_code == 5 && setting.help_returns != 1) faults.push_back(after + "with help_returns not 1");
  if ((exit_code == 2 || exit_code == 3 || exit_code == 5) && kit.answer_number != 0) {
    faults.push_back(after + "answer_number " + std::to_string(kit.answer_number));
  }
  if (exit_code == 4) {
    constexpr std::array<int, 6> kKeysWithMeaning = {3, 8, 9, 13, 24, 27};
    const int code = static_cast<int>(kit.answer_number);
    const bool control = static_cast<float>(code) == kit.answer_number && code >= 1 && code <= 31 &&
                         std::find(kKeysWithMeaning.begin(), kKeysWithMeaning.end(), code) == kKeysWithMeaning.end();
    const bool function_key = kit.answer_number >= 59 && kit.answer_number <= 68;
    if ((!control && !function_key) || kit.answer_number != kit.key_code) {
      faults.push_back(after + "answer_number " + std::to_string(kit.answer_number) + ", key_code " +
                       std::to_string(kit.key_code));
    }
  }
  if (!kit.preset.empty()) faults.push_back(after + "preset left " + quoted(kit.preset));
  if (kit.insert_mode != 0) faults.push_back(after + "insert mode on");
  if (kit.console->screen().cursor_shape() != console::CursorShape{11, 12}) faults.push_back(after + "not the normal cursor");
  return faults;
}

}  // namespace
}  // namespace talvo::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace talvo;
  fuzz::ByteReader input(data, size);
  const fuzz::Setting setting = fuzz::read_setting(input);
  test::EditorBench bench;
  bench.kit.force_upper = setting.force_upper;
  bench.kit.help_returns = setting.help_returns;
  std::string notation;
  fuzz::script_keys(input, bench.keys, notation);

  std::vector<std::string> faults;
  std::optional<console::RunEnd> end;
  while (!end && !bench.script_ran_out && faults.empty() && bench.faults.empty()) {
    end = bench.edit(setting.request(), setting.preset);
    if (!end && !bench.script_ran_out) faults = fuzz::exit_faults(bench.kit, setting);
  }
  if (end && end->kind() == console::EndKind::Fatal) faults.push_back("fatal report: " + std::string(end->what()));
  faults.insert(faults.begin(), bench.faults.begin(), bench.faults.end());
  if (!faults.empty()) fuzz::report(fuzz::described(setting), notation, faults, bench.screen());
  return 0;
}
