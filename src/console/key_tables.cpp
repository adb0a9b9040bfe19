#include "console/key_tables.hpp"

#include <algorithm>
#include <array>

namespace talvo::console {
namespace {

// Modifier bits of xterm's "CSI 1 ; m X" and "CSI n ; m ~" (m - 1 as bits).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

constexpr std::uint8_t kCenter = 76;  // keypad 5 without Num Lock
constexpr std::uint8_t kF11 = 133;
constexpr std::uint8_t kF12 = 134;
constexpr std::size_t kLongestSpelling = 16;

struct ByteKey {
  char byte;
  std::uint8_t scan;
};
struct NumberKey {
  int number;
  std::uint8_t scan;
};

// The last byte of "ESC [ ..." or "ESC O ..." (xterm in normal and
// application cursor mode, tmux, screen): arrows, Home/End, F1-F4, Shift+Tab,
// and keypad 5 (E from xterm, G from the Linux console).
constexpr ByteKey kByFinalByte[] = {
    {'A', scan::kUp},     {'B', scan::kDown},   {'C', scan::kRight},    {'D', scan::kLeft},
    {'H', scan::kHome},   {'F', scan::kEnd},    {'P', scan::kF1},       {'Q', scan::kF1 + 1},
    {'R', scan::kF1 + 2}, {'S', scan::kF1 + 3}, {'Z', scan::kShiftTab}, {'E', kCenter},
    {'G', kCenter},
};

// The Linux console's F1-F5: "ESC [ [ A" to "ESC [ [ E".
constexpr ByteKey kLinuxFunctionKeys[] = {
    {'A', scan::kF1}, {'B', scan::kF1 + 1}, {'C', scan::kF1 + 2}, {'D', scan::kF1 + 3}, {'E', scan::kF1 + 4},
};

// The number before "~": the VT220 editing keys (1 and 4 from tmux, screen and
// the Linux console, 7 and 8 from rxvt) and the function keys (16 and 22 are
// skipped).
constexpr NumberKey kByNumber[] = {
    {1, scan::kHome},    {2, scan::kIns},     {3, scan::kDel},     {4, scan::kEnd},     {5, scan::kPgUp},
    {6, scan::kPgDn},    {7, scan::kHome},    {8, scan::kEnd},     {11, scan::kF1},     {12, scan::kF1 + 1},
    {13, scan::kF1 + 2}, {14, scan::kF1 + 3}, {15, scan::kF1 + 4}, {17, scan::kF1 + 5}, {18, scan::kF1 + 6},
    {19, scan::kF1 + 7}, {20, scan::kF1 + 8}, {21, scan::kF10},    {23, kF11},          {24, kF12},
};

// The keypad in application mode ("ESC O p" is 0 ... "ESC O y" is 9, "ESC O M"
// is Enter) gives the characters printed on its keys.
constexpr char kKeypadFinals[] = "jklmnopqrstuvwxyMX";
constexpr char kKeypadCharacters[] = "*+,-./0123456789\r=";

// Cursor and editing keys with Ctrl or Alt: the 101-key keyboard's scan codes.
struct ModifiedKey {
  std::uint8_t base;
  int modifier;
  std::uint8_t scan;
};
constexpr ModifiedKey kModifiedKeys[] = {
    {scan::kLeft, kCtrl, 115}, {scan::kRight, kCtrl, 116}, {scan::kEnd, kCtrl, scan::kCtrlEnd},
    {scan::kPgDn, kCtrl, 118}, {scan::kHome, kCtrl, 119},  {scan::kPgUp, kCtrl, 132},
    {scan::kUp, kCtrl, 141},   {kCenter, kCtrl, 143},      {scan::kDown, kCtrl, 145},
    {scan::kIns, kCtrl, 146},  {scan::kDel, kCtrl, 147},   {scan::kHome, kAlt, 151},
    {scan::kUp, kAlt, 152},    {scan::kPgUp, kAlt, 153},   {scan::kLeft, kAlt, 155},
    {scan::kRight, kAlt, 157}, {scan::kEnd, kAlt, 159},    {scan::kDown, kAlt, 160},
    {scan::kPgDn, kAlt, 161},  {scan::kIns, kAlt, 162},    {scan::kDel, kAlt, 163},
};

// The function keys with a modifier: F1-F10 from `first_scan` on, F11 and F12
// from `f11_scan` on.
struct FunctionRow {
  int modifier;
  std::uint8_t first_scan;
  std::uint8_t f11_scan;
};
constexpr FunctionRow kFunctionRows[] = {{kShift, 84, 135}, {kCtrl, 94, 137}, {kAlt, 104, 139}};

// A modifier pressed with another one counts as the first of these present,
// as on the PC keyboard.
constexpr int kModifierPriority[] = {kAlt, kCtrl, kShift};

// Alt with a key of the main block: the PC scan codes follow the keyboard rows.
struct AltRow {
  std::string_view keys;
  std::uint8_t first_scan;
};
constexpr AltRow kAltRows[] = {
    {"qwertyuiop[]", 16}, {"asdfghjkl;'`", 30}, {"\\zxcvbnm,./", 43}, {"1234567890-=", 120},
};
// Alt with Backspace (DEL or BS), Enter (CR or LF) and Tab.
constexpr ByteKey kAltControls[] = {{0x7F, 14}, {0x08, 14}, {'\r', 28}, {'\n', 28}, {'\t', 165}};

// Terminfo's names of the keys and of their modified forms: "kUP5" is Up with
// xterm's modifier parameter 5 (Ctrl); a name without a digit is the Shift form.
struct NamedKey {
  std::string_view name;
  std::uint8_t scan;
};
constexpr NamedKey kTerminfoKeys[] = {
    {"kcbt", scan::kShiftTab}, {"khome", scan::kHome}, {"kend", scan::kEnd},   {"kich1", scan::kIns},
    {"kdch1", scan::kDel},     {"kcuu1", scan::kUp},   {"kcud1", scan::kDown}, {"kcub1", scan::kLeft},
    {"kcuf1", scan::kRight},   {"knp", scan::kPgDn},   {"kpp", scan::kPgUp},
};
constexpr NamedKey kTerminfoModifiedKeys[] = {
    {"kDC", scan::kDel},   {"kEND", scan::kEnd},  {"kHOM", scan::kHome},  {"kIC", scan::kIns},  {"kLFT", scan::kLeft},
    {"kRIT", scan::kRight}, {"kUP", scan::kUp},   {"kDN", scan::kDown},   {"kNXT", scan::kPgDn}, {"kPRV", scan::kPgUp},
};
constexpr int kTerminfoFunctionKeys = 12;  // kf13 and above mean different keys in different entries
constexpr std::string_view kModifierDigits = "345678";

template <typename Table, typename Wanted>
auto find_in(const Table& table, Wanted wanted, auto field) -> decltype(&table[0]) {
  const auto it = std::find_if(std::begin(table), std::end(table),
                               [&](const auto& entry) { return entry.*field == wanted; });
  return it == std::end(table) ? nullptr : &*it;
}

// F1 to F12 as 0 to 11.
std::optional<int> function_index(std::uint8_t scan_code) {
  if (scan_code >= scan::kF1 && scan_code <= scan::kF10) return scan_code - scan::kF1;
  if (scan_code == kF11 || scan_code == kF12) return 10 + (scan_code - kF11);
  return std::nullopt;
}

std::uint8_t function_scan(const FunctionRow& row, int index) {
  return static_cast<std::uint8_t>(index < 10 ? row.first_scan + index : row.f11_scan + (index - 10));
}

std::uint8_t with_modifiers(std::uint8_t base, int modifiers) {
  for (const int modifier : kModifierPriority) {
    if ((modifiers & modifier) == 0) continue;
    if (const auto index = function_index(base)) {
      if (const auto* row = find_in(kFunctionRows, modifier, &FunctionRow::modifier)) {
        return function_scan(*row, *index);
      }
    }
    for (const ModifiedKey& key : kModifiedKeys) {
      if (key.base == base && key.modifier == modifier) return key.scan;
    }
  }
  return base;  // no PC code of its own: the key as if unmodified
}

int modifier_bits(int parameter) { return parameter >= 1 ? (parameter - 1) & (kShift | kAlt | kCtrl) : 0; }

// A finished "ESC [ ..." or "ESC O ..." cut into its parts.
struct Sequence {
  char introducer = '[';  // '[' for CSI, 'O' for SS3
  std::array<int, 2> params{};
  int param_count = 0;
  char final = 0;
};

// Reads the parameters: at most two numbers separated by ";". Anything else
// in between (private markers, intermediates, a third number) is no key.
std::optional<Sequence> parse(std::string_view bytes) {
  Sequence seq;
  seq.introducer = bytes[1];
  seq.final = bytes.back();
  const std::string_view body = bytes.substr(2, bytes.size() - 3);
  if (body.empty()) return seq;
  int value = 0;
  for (const char c : body) {
    if (c == ';') {
      if (seq.param_count == 1) return std::nullopt;
      seq.params[0] = value;
      seq.param_count = 1;
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 9999);
    } else {
      return std::nullopt;
    }
  }
  seq.params[seq.param_count++] = value;
  return seq;
}

// Rewrites the other spellings into xterm's: rxvt's "ESC [ n ^" (Ctrl), "$"
// (Shift) and "@" (Ctrl+Shift) endings, its Shift arrows "ESC [ a".."d" and
// Ctrl arrows "ESC O a".."d".
void fold_spellings(Sequence& seq) {
  const auto set_modifier = [&](int modifier) {
    seq.params[1] = modifier + 1;
    seq.param_count = 2;
  };
  if (seq.param_count == 1 && (seq.final == '^' || seq.final == '$' || seq.final == '@')) {
    set_modifier(seq.final == '^' ? kCtrl : seq.final == '$' ? kShift : kCtrl | kShift);
    seq.final = '~';
  } else if (seq.param_count == 0 && seq.final >= 'a' && seq.final <= 'd') {
    seq.params[0] = 1;
    set_modifier(seq.introducer == 'O' ? kCtrl : kShift);
    seq.final = static_cast<char>(seq.final - 'a' + 'A');
  }
}

// A key before its modifiers: an extended key's scan code, or a keypad character.
struct BaseKey {
  Key key;
  int modifiers = 0;
};

std::optional<BaseKey> base_key_of(Sequence seq) {
  fold_spellings(seq);
  if (seq.final == '~') {
    const auto* key = seq.param_count >= 1 ? find_in(kByNumber, seq.params[0], &NumberKey::number) : nullptr;
    if (!key) return std::nullopt;
    return BaseKey{Key::scan_code(key->scan), seq.param_count == 2 ? modifier_bits(seq.params[1]) : 0};
  }
  if (seq.introducer == 'O' && seq.param_count == 0) {
    const auto at = std::string_view(kKeypadFinals).find(seq.final);
    if (at != std::string_view::npos) return BaseKey{Key::plain(static_cast<std::uint8_t>(kKeypadCharacters[at]))};
  }
  const auto* key = find_in(kByFinalByte, seq.final, &ByteKey::byte);
  if (!key) return std::nullopt;
  // "CSI 1 ; m X", and older terminals' "ESC O m X": the last number is the modifier.
  const int modifiers = seq.param_count == 0 ? 0 : modifier_bits(seq.params[seq.param_count - 1]);
  return BaseKey{Key::scan_code(key->scan), modifiers};
}

std::optional<BaseKey> base_key(std::string_view bytes) {
  if (bytes.size() == 4 && bytes[2] == '[') {
    const auto* key = find_in(kLinuxFunctionKeys, bytes[3], &ByteKey::byte);
    if (!key) return std::nullopt;
    return BaseKey{Key::scan_code(key->scan)};
  }
  const std::optional<Sequence> seq = parse(bytes);
  return seq ? base_key_of(*seq) : std::nullopt;
}

std::optional<Key> terminfo_key(std::string_view name) {
  if (const auto* key = find_in(kTerminfoKeys, name, &NamedKey::name)) return Key::scan_code(key->scan);
  if (name.starts_with("kf")) {
    int number = 0;
    for (const char c : name.substr(2)) {
      if (c < '0' || c > '9') return std::nullopt;
      number = number * 10 + (c - '0');
    }
    if (number < 1 || number > kTerminfoFunctionKeys) return std::nullopt;
    return Key::scan_code(number <= 10 ? static_cast<std::uint8_t>(scan::kF1 + number - 1)
                                       : static_cast<std::uint8_t>(kF11 + number - 11));
  }
  // A modified form: the base name, then the modifier parameter (none: Shift).
  const bool has_digit = !name.empty() && name.back() >= '2' && name.back() <= '8';
  const std::string_view base = has_digit ? name.substr(0, name.size() - 1) : name;
  const int parameter = has_digit ? name.back() - '0' : kShift + 1;
  const auto* key = find_in(kTerminfoModifiedKeys, base, &NamedKey::name);
  if (!key) return std::nullopt;
  return Key::scan_code(with_modifiers(key->scan, modifier_bits(parameter)));
}

bool usable_spelling(std::string_view bytes) {
  return bytes.size() >= 2 && bytes.size() <= kLongestSpelling && bytes[0] == '\x1b' &&
         bytes.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<Key> sequence_key(std::string_view bytes, bool alt) {
  if (position_report(bytes)) return std::nullopt;  // a late answer to a question the program asked
  std::optional<BaseKey> base = base_key(bytes);
  if (!base) return std::nullopt;
  if (!base->key.extended) return base->key;  // a keypad character: with Alt, the PC gives none of its own
  return Key::scan_code(with_modifiers(base->key.code, base->modifiers | (alt ? kAlt : 0)));
}

std::optional<CursorPosition> position_report(std::string_view bytes) {
  if (!bytes.starts_with("\x1b[") || bytes.back() != 'R') return std::nullopt;
  const std::optional<Sequence> seq = parse(bytes);
  if (!seq || seq->param_count != 2 || seq->params[0] < 2) return std::nullopt;
  return CursorPosition{seq->params[0], seq->params[1]};
}

std::optional<Key> alt_key(std::uint8_t byte) {
  if (const auto* key = find_in(kAltControls, static_cast<char>(byte), &ByteKey::byte)) {
    return Key::scan_code(key->scan);
  }
  const char c = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
  for (const AltRow& row : kAltRows) {
    const auto at = row.keys.find(c);
    if (at != std::string_view::npos) return Key::scan_code(static_cast<std::uint8_t>(row.first_scan + at));
  }
  return std::nullopt;
}

namespace {

constexpr std::size_t kTerminfoNameCount =
    std::size(kTerminfoKeys) + kTerminfoFunctionKeys + std::size(kTerminfoModifiedKeys) * (1 + kModifierDigits.size());

// Built by the compiler: the program starts without making them.
constexpr std::array<CapabilityName, kTerminfoNameCount> kTerminfoKeyNames = [] {
  std::array<CapabilityName, kTerminfoNameCount> names{};
  std::size_t count = 0;
  const auto add = [&](std::string_view stem, std::string_view tail) {
    std::array<char, 8>& text = names[count++].text;
    std::copy(tail.begin(), tail.end(), std::copy(stem.begin(), stem.end(), text.begin()));
  };
  for (const NamedKey& key : kTerminfoKeys) add(key.name, "");
  for (int n = 1; n <= kTerminfoFunctionKeys; ++n) {
    const char digits[] = {'1', static_cast<char>('0' + n % 10)};
    add("kf", n < 10 ? std::string_view(&digits[1], 1) : std::string_view(digits, 2));
  }
  for (const NamedKey& key : kTerminfoModifiedKeys) {
    add(key.name, "");
    for (const char digit : kModifierDigits) add(key.name, std::string_view(&digit, 1));
  }
  return names;
}();

}  // namespace

std::span<const CapabilityName> terminfo_key_names() { return kTerminfoKeyNames; }

KeySpellings spellings_from_terminfo(std::span<const std::pair<std::string, std::string>> capabilities) {
  KeySpellings spellings;
  for (const auto& [name, bytes] : capabilities) {
    const std::optional<Key> key = terminfo_key(name);
    if (key && usable_spelling(bytes)) spellings.push_back({bytes, *key});
  }
  return spellings;
}

}  // namespace talvo::console
