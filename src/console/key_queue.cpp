/*
 * Bytes read from the terminal wait in `unread_`, go through the decoder one at a time and come
 * out as keys in `keys_`. Polling with next() stops decoding at a full type-ahead, while
 * take_all() decodes everything to find Ctrl+C.
 */
#include "console/key_queue.hpp"

namespace talvo::console {
namespace {
constexpr Key kCtrlC = Key::plain(3);
}  // namespace

void KeyQueue::add_bytes(std::string_view bytes, Clock::time_point read_at, bool more_waiting) {
  // Until all is fed, `read_from_` still points into the old bytes, so new ones only go behind
  // them.
  if (all_fed()) {
    unread_.clear();
    read_from_ = 0;
  }
  unread_.append(bytes);
  quiet_since_ = read_at;
  more_waiting_ = more_waiting;
}

// Only bytes that are all fed can be settled: the rest of a sequence may be
// among those not yet decoded.
void KeyQueue::nothing_came(Clock::time_point now) {
  if (!all_fed()) return;
  decoder_.nothing_waiting();
  if (decoder_.unfinished() && now - quiet_since_ >= kEscDelay) {
    decoder_.time_passed();
    // Restarts the delay, so a control string that outlasts it gets another whole 25 ms.
    quiet_since_ = now;
  }
}

std::optional<KeyQueue::Clock::time_point> KeyQueue::settles_at() const {
  if (decoder_.unfinished()) return quiet_since_ + kEscDelay;
  if (decoder_.pending()) return quiet_since_;
  return std::nullopt;
}

void KeyQueue::feed_next() {
  decoder_.feed(static_cast<std::uint8_t>(unread_[read_from_++]));
  // After a read that filled its buffer, a combining mark may still be in the terminal, so a held
  // letter stays held.
  if (all_fed() && !more_waiting_) decoder_.nothing_waiting();
}

void KeyQueue::decode_lazily() {
  for (;;) {
    // Keys beyond the 15th stay in the decoder.
    while (keys_.size() < kTypeAhead) {
      const auto key = decoder_.next();
      if (!key) break;
      keys_.push_back(*key);
    }
    if (keys_.size() >= kTypeAhead || all_fed()) return;
    feed_next();
  }
}

std::optional<Key> KeyQueue::next() {
  decode_lazily();
  if (keys_.empty()) return std::nullopt;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

bool KeyQueue::take_all() {
  bool ctrl_c = false;
  const auto take_decoded = [&] {
    while (const auto key = decoder_.next()) {
      if (*key == kCtrlC) {
        ctrl_c = true;
      } else if (keys_.size() < kTypeAhead) {
        keys_.push_back(*key);
      }
    }
  };
  // Keys left in the decoder by a full type-ahead come before those of unread bytes.
  take_decoded();
  while (!all_fed()) {
    feed_next();
    take_decoded();
  }
  return ctrl_c;
}

bool reaches_hidden_screen(Key key) { return key == kCtrlC; }

}  // namespace talvo::console
