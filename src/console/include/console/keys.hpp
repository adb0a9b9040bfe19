// The key decoder: it turns the bytes a terminal sends into PC keys (see
// key.hpp), driven by tables.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "key.hpp"

namespace talvo::console {

// The characters of bytes 128 to 255 in an 8-bit charset; 0 for a byte that
// is no character there.
using EightBitCharset = std::array<char32_t, 128>;

// Feeds on terminal bytes one at a time; `time_passed` says that no byte came
// for the Esc delay, which settles a lone Esc. Keys come out in order.
//
// Typed characters become their code page 437 codes; a letter followed by a
// combining mark (e and U+0301) is composed first. A letter that takes marks
// is held only while more bytes wait (`nothing_waiting` says they have run
// out): a keyboard sends an accented letter whole, and decomposed text comes
// in one piece, so a letter typed alone is never kept back. A terminal's
// answer in a control string (ESC P, ESC ], ESC _ ... ST) never gives keys.
class KeyDecoder {
 public:
  // Adds spellings; where one has the bytes of a built-in spelling, it wins.
  void add_spellings(const KeySpellings& spellings);
  // Reads bytes 128 to 255 as `charset` instead of as UTF-8.
  void use_eight_bit_charset(const EightBitCharset& charset) { charset_ = charset; }

  void feed(std::uint8_t byte);
  // Every byte that had come has been fed: a held letter is typed as it is. A
  // mark that comes after it came alone, and is refused like a character code
  // page 437 lacks.
  void nothing_waiting();
  void time_passed();
  std::optional<Key> next();
  // True while a sequence, character or string has been started but not
  // finished: only more bytes or the Esc delay end it.
  bool unfinished() const { return state_ != State::Ground; }
  // Also true while a letter waits for a combining mark.
  bool pending() const { return unfinished() || held_.has_value(); }
  // The cursor style of the last answer to DECRQSS for DECSCUSR ("ESC P 1 $ r
  // Ps SP q ST"); empty before one came, or after "ESC P 0 $ r ST" (no answer).
  std::optional<int> cursor_style_report() const { return cursor_style_; }

 private:
  enum class State {
    Ground,        // between keys
    Escape,        // after an Esc
    DoubleEscape,  // after two: Alt with a key that sends a sequence, or two Escs
    Sequence,      // in "ESC [ ..." or "ESC O ...", perhaps after an Alt Esc
    Spelling,      // in bytes that only an added spelling continues
    Character,     // in a UTF-8 character
    String,        // in a control string, until its terminator
    StringEscape,  // an Esc in a control string: the terminator's first byte?
  };

  bool follows_spelling(std::uint8_t byte);
  void replay_without_spellings();
  void ground(std::uint8_t byte);
  void high_byte(std::uint8_t byte);
  void after_escape(std::uint8_t byte);
  void after_double_escape(std::uint8_t byte);
  void in_sequence(std::uint8_t byte);
  void in_character(std::uint8_t byte);
  void in_string(std::uint8_t byte);
  void in_string_escape(std::uint8_t byte);
  void string_time_passed();
  void finish_string();
  void typed(char32_t c);
  void release_held();
  void begin(State state, std::uint8_t byte);
  void reset();
  void emit(Key key) { keys_.push_back(key); }
  // Alt with the key that sends `byte`, after an Esc that began nothing;
  // where the PC keyboard has no such key, the Esc and then the key.
  void emit_alt(std::uint8_t byte);

  State state_ = State::Ground;
  std::string partial_;          // the bytes of the unfinished sequence, character or string
  std::size_t sequence_from_ = 0;  // where the sequence's own Esc is in partial_ (1 after an Alt Esc)
  bool overlong_ = false;        // the sequence outgrew its bound: swallow the rest of it
  std::size_t string_length_ = 0;
  bool string_waited_ = false;   // the delay has passed once inside the string
  bool replaying_ = false;
  std::optional<char32_t> held_;  // a letter waiting for a combining mark in the bytes to come
  std::optional<EightBitCharset> charset_;
  KeySpellings spellings_;       // sorted by bytes
  std::optional<int> cursor_style_;
  std::deque<Key> keys_;
};

}  // namespace talvo::console
