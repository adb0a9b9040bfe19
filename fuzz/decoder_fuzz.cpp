// Terminal bytes into the key decoder, with the Esc delay passing between them.
// The input is groups of a timing byte and up to eight terminal bytes: bit n of
// the timing byte lets the delay pass after the n-th byte of its group, and
// each group is one read, after which no more bytes wait. Each
// input goes through a decoder with the built-in tables alone and through one
// that has spellings of real terminfo entries added.
//
// What must hold: every key is one the PC keyboard can give (or a character
// code page 437 lacks); a printable ASCII byte with nothing pending is that key
// and nothing else, or, for a letter that a combining mark may follow, waits;
// one byte yields at most three keys (two Escs and the byte itself), and so
// does the delay (Esc, "_" and Esc from a bare "ESC _" and an Esc); nothing is pending once the delay has passed twice (a
// control string outlasts one), and a delay with nothing pending yields nothing;
// once no more bytes wait, only an unfinished sequence, character or string is
// pending: no letter waits for a mark that could only come in a later read.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/keys.hpp"
#include "support/pc_keys.hpp"

namespace {

using talvo::console::Key;
using talvo::console::KeyDecoder;
using talvo::console::KeySpellings;

// From the linux, rxvt-unicode and xterm-256color entries: the Linux console's
// Shift+Tab is ESC Tab, which the built-in tables read as Alt+Tab.
const KeySpellings& terminfo_spellings() {
  static const KeySpellings spellings = {
      {"\x1b\t", Key::scan_code(15)},     {"\x1b[[A", Key::scan_code(59)},   {"\x1b[[E", Key::scan_code(63)},
      {"\x1bOa", Key::scan_code(141)},    {"\x1b[8^", Key::scan_code(117)},  {"\x1b[3$", Key::scan_code(83)},
      {"\x1b[1;5F", Key::scan_code(117)}, {"\x1bOH", Key::scan_code(71)},    {"\x1b[23~", Key::scan_code(133)},
  };
  return spellings;
}

[[noreturn]] void fail(const std::string& what, std::size_t at) {
  std::fprintf(stderr, "decoder fault at input byte %zu: %s\n", at, what.c_str());
  std::abort();
}

std::string shown(Key key) {
  if (key.untypable) return "untypable";
  return (key.extended ? "scan " : "plain ") + std::to_string(int{key.code});
}

bool is_letter(std::uint8_t byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }

// Takes every key waiting; each must be a PC key. Returns how many there were.
std::size_t drain(KeyDecoder& decoder, std::size_t at, Key* first) {
  std::size_t count = 0;
  while (const auto key = decoder.next()) {
    if (!talvo::test::is_pc_key(*key)) fail("no PC key: " + shown(*key), at);
    if (count == 0 && first) *first = *key;
    ++count;
  }
  return count;
}

void feed_checked(KeyDecoder& decoder, std::uint8_t byte, std::size_t at) {
  const bool was_pending = decoder.pending();
  decoder.feed(byte);
  Key first{};
  const std::size_t count = drain(decoder, at, &first);
  if (count > 3) fail(std::to_string(count) + " keys from one byte", at);
  if (!was_pending && byte >= 0x20 && byte <= 0x7E) {
    const bool its_key = count == 1 && first == Key::plain(byte) && !decoder.pending();
    const bool waits = count == 0 && decoder.pending() && is_letter(byte);
    if (!its_key && !waits) fail("printable byte " + std::to_string(byte) + " outside a sequence is not its own key", at);
  }
}

// Returns whether the decoder is still pending afterwards.
bool let_time_pass(KeyDecoder& decoder, std::size_t at) {
  const bool was_pending = decoder.pending();
  decoder.time_passed();
  const std::size_t count = drain(decoder, at, nullptr);
  if (count > 3) fail(std::to_string(count) + " keys when the delay passed", at);
  if (!was_pending && count != 0) fail("a key from the delay with nothing pending", at);
  return decoder.pending();
}

void decode_checked(const std::uint8_t* data, std::size_t size, const KeySpellings& spellings) {
  KeyDecoder decoder;
  decoder.add_spellings(spellings);
  std::size_t at = 0;
  while (at < size) {
    const std::uint8_t timing = data[at++];
    for (int n = 0; n < 8 && at < size; ++n) {
      feed_checked(decoder, data[at], at);
      ++at;
      if (timing & (1u << n)) let_time_pass(decoder, at - 1);
    }
    decoder.nothing_waiting();
    if (drain(decoder, at, nullptr) > 1) fail("more than the held letter when no more bytes wait", at);
    if (decoder.pending() && !decoder.unfinished()) fail("a letter held with no more bytes waiting", at);
  }
  let_time_pass(decoder, size);
  if (let_time_pass(decoder, size)) fail("still pending after the delay passed twice", size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  decode_checked(data, size, {});
  decode_checked(data, size, terminfo_spellings());
  return 0;
}
