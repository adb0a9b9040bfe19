#include "keys.hpp"

#include <algorithm>
#include <array>

#include "codepage.hpp"  // unicode_to_cp437 for typed UTF-8 characters

namespace talvo::console {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::size_t kLongestSequence = 16;  // longer ones are no keys: swallowed whole

// Modifier bits of xterm's "CSI 1 ; m X" and "CSI n ; m ~" (m - 1 as bits).
constexpr int kShift = 1;
constexpr int kAlt = 2;
constexpr int kCtrl = 4;

struct ByteKey {
  char byte;
  std::uint8_t scan;
};
struct NumberKey {
  int number;
  std::uint8_t scan;
};

// The last byte of "ESC [ ..." or "ESC O ..." (xterm in normal and
// application cursor mode, tmux, screen): arrows, Home/End, F1-F4, Shift+Tab.
constexpr ByteKey kByFinalByte[] = {
    {'A', scan::kUp},   {'B', scan::kDown},      {'C', scan::kRight}, {'D', scan::kLeft},
    {'H', scan::kHome}, {'F', scan::kEnd},       {'P', scan::kF1},    {'Q', scan::kF1 + 1},
    {'R', scan::kF1 + 2}, {'S', scan::kF1 + 3},  {'Z', scan::kShiftTab},
};

// The Linux console's F1-F5: "ESC [ [ A" to "ESC [ [ E".
constexpr ByteKey kLinuxFunctionKeys[] = {
    {'A', scan::kF1}, {'B', scan::kF1 + 1}, {'C', scan::kF1 + 2}, {'D', scan::kF1 + 3}, {'E', scan::kF1 + 4},
};

// The number before "~": the VT220 editing keys (1 and 4 from tmux, screen and
// the Linux console, 7 and 8 from rxvt) and the function keys (16 is skipped).
constexpr NumberKey kByNumber[] = {
    {1, scan::kHome},      {2, scan::kIns},       {3, scan::kDel},       {4, scan::kEnd},
    {5, scan::kPgUp},      {6, scan::kPgDn},      {7, scan::kHome},      {8, scan::kEnd},
    {11, scan::kF1},       {12, scan::kF1 + 1},   {13, scan::kF1 + 2},   {14, scan::kF1 + 3},
    {15, scan::kF1 + 4},   {17, scan::kF1 + 5},   {18, scan::kF1 + 6},   {19, scan::kF1 + 7},
    {20, scan::kF1 + 8},   {21, scan::kF10},
};

// The keypad in application mode ("ESC O p" is 0 ... "ESC O y" is 9, "ESC O M"
// is Enter) gives the characters printed on its keys.
constexpr char kKeypadFinals[] = "jklmnopqrstuvwxyMX";
constexpr char kKeypadCharacters[] = "*+,-./0123456789\r=";

// Cursor and editing keys with Ctrl that have PC scan codes of their own.
struct ModifiedKey {
  std::uint8_t base;
  int modifier;
  std::uint8_t scan;
};
constexpr ModifiedKey kModifiedKeys[] = {
    {scan::kLeft, kCtrl, 115}, {scan::kRight, kCtrl, 116}, {scan::kEnd, kCtrl, scan::kCtrlEnd},
    {scan::kPgDn, kCtrl, 118}, {scan::kHome, kCtrl, 119},  {scan::kPgUp, kCtrl, 132},
};

// F1-F10 with a modifier: ten consecutive scan codes from these.
struct FunctionRow {
  int modifier;
  std::uint8_t first_scan;
};
constexpr FunctionRow kFunctionRows[] = {{kShift, 84}, {kCtrl, 94}, {kAlt, 104}};

// A modifier pressed with another one counts as the first of these present,
// as on the PC keyboard.
constexpr int kModifierPriority[] = {kAlt, kCtrl, kShift};

// Alt with a letter or digit: the PC scan codes follow the keyboard rows.
struct AltRow {
  const char* keys;
  std::uint8_t first_scan;
};
constexpr AltRow kAltRows[] = {
    {"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}, {"1234567890-=", 120},
};

template <typename Table, typename Wanted>
auto find_in(const Table& table, Wanted wanted, auto field) -> decltype(&table[0]) {
  const auto it = std::find_if(std::begin(table), std::end(table),
                               [&](const auto& entry) { return entry.*field == wanted; });
  return it == std::end(table) ? nullptr : &*it;
}

std::optional<std::uint8_t> alt_scan(std::uint8_t byte) {
  const char c = static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte);
  for (const AltRow& row : kAltRows) {
    const std::string_view keys = row.keys;
    const auto at = keys.find(c);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.first_scan + at);
  }
  return std::nullopt;
}

std::uint8_t with_modifiers(std::uint8_t base, int modifiers) {
  for (const int modifier : kModifierPriority) {
    if ((modifiers & modifier) == 0) continue;
    if (base >= scan::kF1 && base <= scan::kF10) {
      if (const auto* row = find_in(kFunctionRows, modifier, &FunctionRow::modifier)) {
        return static_cast<std::uint8_t>(row->first_scan + (base - scan::kF1));
      }
    }
    for (const ModifiedKey& key : kModifiedKeys) {
      if (key.base == base && key.modifier == modifier) return key.scan;
    }
  }
  return base;  // no PC code of its own: the key as if unmodified
}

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

int modifier_bits(int parameter) { return parameter >= 1 ? (parameter - 1) & (kShift | kAlt | kCtrl) : 0; }

std::optional<Key> key_of(Sequence seq) {
  fold_spellings(seq);
  if (seq.final == '~') {
    const auto* key = seq.param_count >= 1 ? find_in(kByNumber, seq.params[0], &NumberKey::number) : nullptr;
    if (!key) return std::nullopt;
    return Key::scan_code(with_modifiers(key->scan, seq.param_count == 2 ? modifier_bits(seq.params[1]) : 0));
  }
  if (seq.introducer == 'O' && seq.param_count == 0) {
    const auto at = std::string_view(kKeypadFinals).find(seq.final);
    if (at != std::string_view::npos) return Key::plain(static_cast<std::uint8_t>(kKeypadCharacters[at]));
  }
  const auto* key = find_in(kByFinalByte, seq.final, &ByteKey::byte);
  if (!key) return std::nullopt;
  // "CSI 1 ; m X", and older terminals' "ESC O m X": the last number is the modifier.
  const int modifiers = seq.param_count == 0 ? 0 : modifier_bits(seq.params[seq.param_count - 1]);
  return Key::scan_code(with_modifiers(key->scan, modifiers));
}

std::optional<Key> decode_sequence(std::string_view bytes) {
  if (bytes.size() == 4 && bytes[2] == '[') {
    const auto* key = find_in(kLinuxFunctionKeys, bytes[3], &ByteKey::byte);
    return key ? std::optional<Key>(Key::scan_code(key->scan)) : std::nullopt;
  }
  const std::optional<Sequence> seq = parse(bytes);
  return seq ? key_of(*seq) : std::nullopt;
}

// The length of a UTF-8 character from its first byte; 0 for a byte that
// cannot start one (continuation bytes, overlong 0xC0/0xC1, beyond U+10FFFF).
std::size_t utf8_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The second byte's range excludes overlong forms, surrogates and values past U+10FFFF.
bool fits_as_second(std::uint8_t lead, std::uint8_t byte) {
  const std::uint8_t low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  const std::uint8_t high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  return byte >= low && byte <= high;
}

char32_t decode_utf8(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  char32_t c = lead & (0x7F >> bytes.size());
  for (const char b : bytes.substr(1)) c = (c << 6) | (static_cast<std::uint8_t>(b) & 0x3F);
  return c;
}

bool is_final_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool is_sequence_byte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

std::array<bool, 256> build_known_scan_codes() {
  std::array<bool, 256> known{};
  for (const ByteKey& key : kByFinalByte) known[key.scan] = true;
  for (const ByteKey& key : kLinuxFunctionKeys) known[key.scan] = true;
  for (const NumberKey& key : kByNumber) known[key.scan] = true;
  for (const ModifiedKey& key : kModifiedKeys) known[key.scan] = true;
  for (const FunctionRow& row : kFunctionRows) {
    for (int n = 0; n < 10; ++n) known[row.first_scan + n] = true;
  }
  for (const AltRow& row : kAltRows) {
    for (std::size_t n = 0; row.keys[n] != '\0'; ++n) known[row.first_scan + n] = true;
  }
  return known;
}

}  // namespace

bool is_pc_key(Key key) {
  static const std::array<bool, 256> known = build_known_scan_codes();
  return key.extended ? known[key.code] : key.code != 0;
}

void KeyDecoder::feed(std::uint8_t byte) {
  if (partial_.empty()) {
    start(byte);
  } else if (static_cast<std::uint8_t>(partial_[0]) != kEsc) {
    in_character(byte);
  } else if (partial_.size() == 1) {
    after_escape(byte);
  } else {
    in_sequence(byte);
  }
}

// A byte outside any sequence.
void KeyDecoder::start(std::uint8_t byte) {
  if (byte == kEsc || utf8_length(byte) != 0) {
    partial_.assign(1, static_cast<char>(byte));
  } else if (byte == 0x7F || byte == 0x08) {
    emit(Key::plain(8));  // the Backspace key sends DEL or BS
  } else if (byte == '\n') {
    emit(Key::plain('\r'));  // some terminals send LF for Enter
  } else if (byte != 0 && byte < 0x80) {
    emit(Key::plain(byte));
  }
  // NUL and bytes that cannot start a UTF-8 character are no keys.
}

// The byte after an Esc: a CSI or SS3 sequence begins, Alt with a letter, or
// the Esc was a key of its own and this byte starts afresh.
void KeyDecoder::after_escape(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    partial_ += static_cast<char>(byte);
    return;
  }
  drop_partial();
  if (const auto alt = alt_scan(byte)) {
    emit(Key::scan_code(*alt));
    return;
  }
  emit(Key::plain(kEsc));
  start(byte);
}

// Inside "ESC [ ..." or "ESC O ...": parameters until the final byte.
void KeyDecoder::in_sequence(std::uint8_t byte) {
  if (!is_sequence_byte(byte)) {
    // A control byte cuts the sequence off: it is dropped, the byte counts alone.
    drop_partial();
    start(byte);
    return;
  }
  const bool linux_function_key = partial_.size() == 3 && partial_[2] == '[';
  if (byte == '[' && partial_ == "\x1b[") {
    partial_ += '[';  // the Linux console's "ESC [ [ A".."E"
    return;
  }
  if (!overlong_) {
    if (partial_.size() < kLongestSequence) {
      partial_ += static_cast<char>(byte);
    } else {
      overlong_ = true;
    }
  }
  // rxvt ends modified keys with "$" (Shift), which is no final byte elsewhere.
  if (!linux_function_key && !is_final_byte(byte) && byte != '$') return;
  if (!overlong_) {
    if (const auto key = decode_sequence(partial_)) emit(*key);
  }
  drop_partial();
}

// Inside a UTF-8 character: collect its bytes, then the code page 437 key.
void KeyDecoder::in_character(std::uint8_t byte) {
  const auto lead = static_cast<std::uint8_t>(partial_[0]);
  const bool fits = partial_.size() == 1 ? fits_as_second(lead, byte) : (byte & 0xC0) == 0x80;
  if (!fits) {
    drop_partial();
    start(byte);
    return;
  }
  partial_ += static_cast<char>(byte);
  if (partial_.size() < utf8_length(lead)) return;
  if (const auto code = unicode_to_cp437(decode_utf8(partial_))) emit(Key::plain(*code));
  drop_partial();
}

void KeyDecoder::time_passed() {
  if (partial_ == "\x1b") {
    emit(Key::plain(kEsc));
  } else if (partial_ == "\x1bO") {
    emit(Key::scan_code(*alt_scan('o')));  // Alt+O, not the start of an SS3 sequence
  }
  // An unfinished sequence or character is dropped.
  drop_partial();
}

std::optional<Key> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::drop_partial() {
  partial_.clear();
  overlong_ = false;
}

}  // namespace talvo::console
