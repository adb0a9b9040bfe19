#include "console/keys.hpp"

#include <algorithm>
#include <utility>

#include "console/codepage.hpp"    // typed characters to code page 437, composition
#include "console/key_tables.hpp"  // the spellings of the keys

namespace talvo::console {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kStringTerminator = 0x9C;  // ST as one 8-bit byte
constexpr std::size_t kLongestSequence = 16;      // longer ones are no keys: swallowed whole
constexpr std::size_t kLongestString = 1024;      // a control string ends here at the latest
constexpr std::size_t kKeptStringBytes = 32;      // enough for the answers read from a string

bool is_final_byte(std::uint8_t byte) { return byte >= 0x40 && byte <= 0x7E; }
bool is_sequence_byte(std::uint8_t byte) { return byte >= 0x20 && byte <= 0x7E; }

// DCS (ESC P), OSC (ESC ]) and APC (ESC _): a terminal's answers, never keys.
bool introduces_string(std::uint8_t byte) { return byte == 'P' || byte == ']' || byte == '_'; }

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

// The key of a typed character: its code page 437 code, or the key that says
// code page 437 lacks it (also for a combining mark that composed nothing).
Key typed_key(std::optional<char32_t> c) {
  if (!c) return Key::untypable_character();
  if (*c < 0x80) return Key::plain(static_cast<std::uint8_t>(*c));
  const std::optional<std::uint8_t> code = unicode_to_cp437(*c);
  return code ? Key::plain(*code) : Key::untypable_character();
}

// What a control string says of the cursor style.
struct CursorStyleAnswer {
  bool answered = false;     // it is DECRQSS's answer for the cursor style
  std::optional<int> style;  // the style; empty when the terminal has none to report
};

// "1 $ r Ps SP q": DECRQSS's answer for the cursor style; "0 $ r": none.
CursorStyleAnswer cursor_style_answer(std::string_view body) {
  if (body.starts_with("0$r")) return {.answered = true};
  if (!body.starts_with("1$r") || !body.ends_with(" q")) return {};
  const std::string_view digits = body.substr(3, body.size() - 5);
  if (digits.size() > 2 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  int style = 0;
  for (const char c : digits) style = style * 10 + (c - '0');
  return {.answered = true, .style = style};
}

bool bytes_before(const KeySpelling& spelling, std::string_view bytes) { return spelling.bytes < bytes; }

}  // namespace

void KeyDecoder::add_spellings(const KeySpellings& spellings) {
  for (const KeySpelling& spelling : spellings) {
    const auto at = std::lower_bound(spellings_.begin(), spellings_.end(), spelling.bytes, bytes_before);
    if (at == spellings_.end() || at->bytes != spelling.bytes) spellings_.insert(at, spelling);
  }
}

void KeyDecoder::feed(std::uint8_t byte) {
  if (follows_spelling(byte)) return;
  switch (state_) {
    case State::Ground: return ground(byte);
    case State::Escape: return after_escape(byte);
    case State::DoubleEscape: return after_double_escape(byte);
    case State::Sequence: return in_sequence(byte);
    case State::Spelling: return;  // follows_spelling has replayed its bytes: never here
    case State::Character: return in_character(byte);
    case State::String: return in_string(byte);
    case State::StringEscape: return in_string_escape(byte);
  }
}

// The added spellings come first: a byte that finishes one gives its key, a
// byte that continues one is kept. Bytes that only an added spelling had kept
// are read again by the built-in tables once the spelling fails.
bool KeyDecoder::follows_spelling(std::uint8_t byte) {
  const bool after_escape = state_ == State::Escape || state_ == State::DoubleEscape ||
                            state_ == State::Sequence || state_ == State::Spelling;
  if (spellings_.empty() || replaying_ || !after_escape || overlong_) return false;
  const std::string bytes = partial_ + static_cast<char>(byte);
  const auto at = std::lower_bound(spellings_.begin(), spellings_.end(), bytes, bytes_before);
  if (at != spellings_.end() && at->bytes == bytes) {
    reset();
    emit(at->key);
    return true;
  }
  if (at != spellings_.end() && at->bytes.starts_with(bytes)) {
    partial_ = bytes;
    state_ = State::Spelling;
    return true;
  }
  if (state_ == State::Spelling) replay_without_spellings();
  return false;
}

void KeyDecoder::replay_without_spellings() {
  const std::string bytes = std::exchange(partial_, {});
  reset();
  replaying_ = true;
  for (const char c : bytes) feed(static_cast<std::uint8_t>(c));
  replaying_ = false;
}

// A byte between keys.
void KeyDecoder::ground(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return typed(byte);
  if (byte >= 0x80) return high_byte(byte);
  release_held();
  if (byte == kEsc) {
    begin(State::Escape, byte);
  } else if (byte == 0x7F || byte == 0x08) {
    emit(Key::plain(8));  // the Backspace key sends DEL or BS
  } else if (byte == '\n') {
    emit(Key::plain('\r'));  // some terminals send LF for Enter
  } else if (byte != 0) {
    emit(Key::plain(byte));
  }
  // NUL is no key.
}

// A byte of 128 or more: the start of a UTF-8 character, or a character of the
// terminal's 8-bit charset. Bytes that are no character are no key.
void KeyDecoder::high_byte(std::uint8_t byte) {
  if (charset_) {
    if (const char32_t c = (*charset_)[byte - 0x80]) typed(c);
  } else if (utf8_length(byte) != 0) {
    begin(State::Character, byte);
  }
}

// The byte after an Esc: a sequence or control string begins, Alt with a key,
// or the Esc was a key of its own and this byte starts afresh.
void KeyDecoder::after_escape(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    partial_ += static_cast<char>(byte);
    state_ = State::Sequence;
    sequence_from_ = 0;
  } else if (byte == kEsc) {
    partial_ += static_cast<char>(byte);
    state_ = State::DoubleEscape;
  } else if (introduces_string(byte)) {
    partial_ += static_cast<char>(byte);
    state_ = State::String;
    string_length_ = partial_.size();
    string_waited_ = false;
  } else {
    reset();
    if (const auto alt = alt_key(byte)) {
      emit(*alt);
    } else if (byte == ' ') {
      emit(Key::plain(' '));  // Alt+Space gives a blank on the PC
    } else {
      emit(Key::plain(kEsc));
      feed(byte);
    }
  }
}

// After two Escs: rxvt's Alt with a key that sends a sequence ("ESC ESC [ A"
// is Alt+Up), or the first Esc was a key of its own.
void KeyDecoder::after_double_escape(std::uint8_t byte) {
  if (byte == '[' || byte == 'O') {
    partial_ += static_cast<char>(byte);
    state_ = State::Sequence;
    sequence_from_ = 1;
    return;
  }
  reset();
  emit(Key::plain(kEsc));
  begin(State::Escape, kEsc);
  feed(byte);
}

// Inside "ESC [ ..." or "ESC O ...": parameters until the final byte.
void KeyDecoder::in_sequence(std::uint8_t byte) {
  if (!is_sequence_byte(byte)) {
    // A control byte cuts the sequence off: it is dropped, the byte counts alone.
    reset();
    feed(byte);
    return;
  }
  const std::string_view sequence = std::string_view(partial_).substr(sequence_from_);
  const bool linux_function_key = sequence.size() == 3 && sequence[2] == '[';
  if (byte == '[' && sequence == "\x1b[") {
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
  const bool alt = sequence_from_ == 1;
  const std::optional<Key> key = overlong_ ? std::nullopt : sequence_key(partial_.substr(sequence_from_), alt);
  reset();
  if (key) emit(*key);
}

// Inside a UTF-8 character: collect its bytes, then the typed character.
void KeyDecoder::in_character(std::uint8_t byte) {
  const auto lead = static_cast<std::uint8_t>(partial_[0]);
  const bool fits = partial_.size() == 1 ? fits_as_second(lead, byte) : (byte & 0xC0) == 0x80;
  if (!fits) {
    reset();
    feed(byte);
    return;
  }
  partial_ += static_cast<char>(byte);
  if (partial_.size() < utf8_length(lead)) return;
  const char32_t c = decode_utf8(partial_);
  reset();
  typed(c);
}

// Inside a control string: swallowed up to ST (ESC \ or 0x9C) or BEL.
void KeyDecoder::in_string(std::uint8_t byte) {
  string_waited_ = false;
  if (byte == kEsc) {
    state_ = State::StringEscape;
  } else if (byte == kStringTerminator || byte == kBel) {
    finish_string();
  } else if (++string_length_ > kLongestString) {
    reset();  // no terminator in sight: what follows is keys again
  } else if (partial_.size() < kKeptStringBytes) {
    partial_ += static_cast<char>(byte);
  }
}

void KeyDecoder::in_string_escape(std::uint8_t byte) {
  if (byte == '\\') {
    finish_string();
    return;
  }
  // No terminator: the string was cut off, and this Esc starts afresh.
  reset();
  begin(State::Escape, kEsc);
  feed(byte);
}

void KeyDecoder::finish_string() {
  if (partial_[1] == 'P') {
    const CursorStyleAnswer answer = cursor_style_answer(std::string_view(partial_).substr(2));
    if (answer.answered) cursor_style_ = answer.style;
  }
  reset();
}

// A character typed: a letter that takes combining marks waits for the next
// character, which may be one; a combining mark composes with the waiting
// letter, and without one it is refused. C1 control codes are no characters.
void KeyDecoder::typed(char32_t c) {
  if (c >= 0x80 && c < 0xA0) return;
  if (is_combining_mark(c)) {
    const std::optional<char32_t> base = std::exchange(held_, std::nullopt);
    emit(typed_key(base ? compose(*base, c) : std::nullopt));
    return;
  }
  release_held();
  if (takes_combining_marks(c)) {
    held_ = c;
  } else {
    emit(typed_key(c));
  }
}

void KeyDecoder::release_held() {
  if (held_) emit(typed_key(std::exchange(held_, std::nullopt)));
}

// A character still being read may be the mark: the letter waits for it.
void KeyDecoder::nothing_waiting() {
  if (state_ == State::Ground) release_held();
}

void KeyDecoder::time_passed() {
  if (state_ == State::Spelling) replay_without_spellings();
  release_held();
  const std::string_view sequence = std::string_view(partial_).substr(std::min(sequence_from_, partial_.size()));
  switch (state_) {
    case State::Escape:
      emit(Key::plain(kEsc));
      break;
    case State::DoubleEscape:
      emit(Key::plain(kEsc));
      emit(Key::plain(kEsc));
      break;
    case State::Sequence:
      // "ESC [" and "ESC O" with nothing after them are Alt+[ and Alt+O.
      if (sequence.size() == 2) {
        if (sequence_from_ == 1) emit(Key::plain(kEsc));
        emit_alt(static_cast<std::uint8_t>(sequence[1]));
      }
      break;  // an unfinished sequence is dropped
    case State::String:
    case State::StringEscape:
      return string_time_passed();
    case State::Ground:
    case State::Spelling:
    case State::Character:  // an unfinished character is dropped
      break;
  }
  reset();
}

// An answer may come in more than one read: a string outlasts one delay. A
// bare "ESC P" or "ESC ]" was Alt with the key.
void KeyDecoder::string_time_passed() {
  const bool bare = partial_.size() == 2 && string_length_ == 2;
  if (!bare && !string_waited_) {
    string_waited_ = true;
    return;
  }
  const bool escape_after = state_ == State::StringEscape;
  if (bare) emit_alt(static_cast<std::uint8_t>(partial_[1]));  // Alt+_ is no PC key: Esc, then "_"
  reset();
  if (escape_after) emit(Key::plain(kEsc));
}

void KeyDecoder::emit_alt(std::uint8_t byte) {
  if (const std::optional<Key> alt = alt_key(byte)) return emit(*alt);
  emit(Key::plain(kEsc));
  emit(Key::plain(byte));
}

std::optional<Key> KeyDecoder::next() {
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::begin(State state, std::uint8_t byte) {
  state_ = state;
  partial_.assign(1, static_cast<char>(byte));
}

void KeyDecoder::reset() {
  state_ = State::Ground;
  partial_.clear();
  sequence_from_ = 0;
  overlong_ = false;
  string_length_ = 0;
  string_waited_ = false;
}

}  // namespace talvo::console
