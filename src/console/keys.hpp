// The PC keyboard model: a key is one character, or an extended key given as
// code 0 followed by its scan code. The decoder turns the bytes a terminal
// sends into such keys, driven by tables.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace talvo::console {

namespace scan {
constexpr std::uint8_t kShiftTab = 15;
constexpr std::uint8_t kF1 = 59;  // F1 to F10 are 59 to 68
constexpr std::uint8_t kF10 = 68;
constexpr std::uint8_t kHome = 71;
constexpr std::uint8_t kUp = 72;
constexpr std::uint8_t kPgUp = 73;
constexpr std::uint8_t kLeft = 75;
constexpr std::uint8_t kRight = 77;
constexpr std::uint8_t kEnd = 79;
constexpr std::uint8_t kDown = 80;
constexpr std::uint8_t kPgDn = 81;
constexpr std::uint8_t kIns = 82;
constexpr std::uint8_t kDel = 83;
constexpr std::uint8_t kCtrlEnd = 117;
}  // namespace scan

struct Key {
  bool extended = false;
  std::uint8_t code = 0;  // the character's code, or the scan code of an extended key

  static constexpr Key plain(std::uint8_t c) { return {false, c}; }
  static constexpr Key scan_code(std::uint8_t s) { return {true, s}; }
  // The key as the keyboard poll gives it: one character, or code 0 and the scan code.
  std::string bytes() const {
    return extended ? std::string{'\0', static_cast<char>(code)} : std::string(1, static_cast<char>(code));
  }
  bool operator==(const Key&) const = default;
};

// True for a key the PC keyboard can give: a plain key of code 1 to 255, or an
// extended key whose scan code the decoder's tables know.
bool is_pc_key(Key key);

// Feeds on terminal bytes one at a time; `time_passed` says that no byte came
// for the Esc delay, which settles a lone Esc. Keys come out in order.
class KeyDecoder {
 public:
  void feed(std::uint8_t byte);
  void time_passed();
  std::optional<Key> next();
  // True while a sequence has been started but not finished.
  bool pending() const { return !partial_.empty(); }

 private:
  void start(std::uint8_t byte);
  void after_escape(std::uint8_t byte);
  void in_sequence(std::uint8_t byte);
  void in_character(std::uint8_t byte);
  void drop_partial();
  void emit(Key key) { keys_.push_back(key); }

  std::string partial_;     // the bytes of the unfinished sequence or UTF-8 character
  bool overlong_ = false;   // the sequence outgrew its bound: swallow the rest of it
  std::deque<Key> keys_;
};

}  // namespace talvo::console
