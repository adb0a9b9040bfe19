// The type-ahead between the terminal and the keyboard poll. Like the PC
// keyboard's buffer it holds 15 keys. Bytes are decoded only while it has room,
// and the terminal is read only when it is empty, so a long paste waits in the
// terminal instead of piling up here. During a wait (a tone, a device) every
// byte is read so that Ctrl+C is seen; what does not fit is dropped.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "keys.hpp"

namespace talvo::console {

class KeyQueue {
 public:
  static constexpr std::size_t kTypeAhead = 15;

  explicit KeyQueue(KeyDecoder decoder = {}) : decoder_(std::move(decoder)) {}

  // True when every byte read has been decoded and no key waits: only then is
  // the terminal read again.
  bool wants_bytes() const { return keys_.empty() && read_from_ == unread_.size(); }
  // Bytes read from the terminal; decoded as the type-ahead makes room.
  void add_bytes(std::string_view bytes);
  // No byte came for the Esc delay: a lone Esc is settled.
  void time_passed() { decoder_.time_passed(); }
  // A sequence has been started and not finished.
  bool pending() const { return decoder_.pending(); }

  // The next key, decoding more bytes if the type-ahead is empty.
  std::optional<Key> next();
  // Decodes every byte added: Ctrl+C is taken out (true when it came), the other
  // keys join the type-ahead while it has room and are dropped once it is full.
  bool take_all();

  const KeyDecoder& decoder() const { return decoder_; }

 private:
  void decode_lazily();

  KeyDecoder decoder_;
  std::string unread_;         // bytes added and not yet decoded, from read_from_ on
  std::size_t read_from_ = 0;
  std::deque<Key> keys_;       // decoded keys waiting to be polled, at most kTypeAhead
};

// While the screen cannot be shown (the window is too small) only the keys that
// can end the run reach the program: Ctrl+C, and End (twice, to confirm).
bool reaches_hidden_screen(Key key);

}  // namespace talvo::console
