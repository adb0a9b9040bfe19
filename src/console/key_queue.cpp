#include "console/key_queue.hpp"

namespace talvo::console {
namespace {
constexpr Key kCtrlC = Key::plain(3);
}  // namespace

void KeyQueue::add_bytes(std::string_view bytes) {
  if (read_from_ == unread_.size()) {
    unread_.clear();
    read_from_ = 0;
  }
  unread_.append(bytes);
}

void KeyQueue::decode_lazily() {
  for (;;) {
    while (keys_.size() < kTypeAhead) {
      const auto key = decoder_.next();
      if (!key) break;
      keys_.push_back(*key);
    }
    if (keys_.size() >= kTypeAhead || read_from_ == unread_.size()) return;
    decoder_.feed(static_cast<std::uint8_t>(unread_[read_from_++]));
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
  take_decoded();
  for (; read_from_ < unread_.size(); ++read_from_) {
    decoder_.feed(static_cast<std::uint8_t>(unread_[read_from_]));
    take_decoded();
  }
  return ctrl_c;
}

bool reaches_hidden_screen(Key key) { return key == kCtrlC || key == Key::scan_code(scan::kEnd); }

}  // namespace talvo::console
