// The type-ahead between the terminal and the keyboard poll. Like the PC
// keyboard's buffer it holds 15 keys. Bytes are decoded only while it has room,
// and the terminal is read only when it is empty, so a long paste waits in the
// terminal instead of piling up here. During a device wait every byte is read
// so that Ctrl+C is seen; what does not fit is dropped.
//
// It is told when bytes came and when a look at the terminal found none, and
// settles what waits from that: only a whole Esc delay without a byte settles
// a lone Esc or an unfinished sequence, and a letter held for a combining mark
// is typed as it is once no more bytes wait.
#pragma once

#include <chrono>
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
  using Clock = std::chrono::steady_clock;
  static constexpr std::size_t kTypeAhead = 15;
  static constexpr Clock::duration kEscDelay = std::chrono::milliseconds(25);

  explicit KeyQueue(KeyDecoder decoder = {}) : decoder_(std::move(decoder)) {}
  // Bytes read from the terminal at `read_at`; decoded as the type-ahead makes
  // room. `more_waiting`: the read filled its buffer, so more bytes may be in
  // the terminal already.
  void add_bytes(std::string_view bytes, Clock::time_point read_at, bool more_waiting = false);
  // A look at the terminal at `now` found no byte. The two below count only
  // once every byte read has been decoded (the keys taken).
  void nothing_came(Clock::time_point now);
  // When a look at the terminal that finds no byte settles what waits: at once
  // for a held letter, a whole Esc delay after the last bytes for an unfinished
  // sequence (a control string outlasts one delay: then one more); empty when
  // nothing waits.
  std::optional<Clock::time_point> settles_at() const;

  // The next key, decoding more bytes if the type-ahead is empty. Nothing
  // once every byte read has been decoded and no key waits: only then is the
  // terminal read again.
  std::optional<Key> next();
  // Decodes every byte added: Ctrl+C is taken out (true when it came), the other
  // keys join the type-ahead while it has room and are dropped once it is full.
  bool take_all();

  const KeyDecoder& decoder() const { return decoder_; }

 private:
  void decode_lazily();
  void feed_next();
  bool all_fed() const { return read_from_ == unread_.size(); }

  KeyDecoder decoder_;
  std::string unread_;         // bytes added and not yet decoded, from read_from_ on
  std::size_t read_from_ = 0;
  Clock::time_point quiet_since_{};  // the last read, or the last time the Esc delay passed
  bool more_waiting_ = false;        // the last read filled its buffer
  std::deque<Key> keys_;       // decoded keys waiting to be polled, at most kTypeAhead
};

// While the screen cannot be shown (the window is too small) only Ctrl+C
// reaches the program: End would ask its confirmation on a screen nobody sees.
bool reaches_hidden_screen(Key key);

}  // namespace talvo::console
