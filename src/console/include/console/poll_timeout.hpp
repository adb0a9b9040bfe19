// The time left until a deadline as poll(2) takes it, for every wait of the
// program's that sleeps until a deadline.
#pragma once

#include <chrono>
#include <climits>

namespace talvo::console {

// Whole milliseconds rounded up, so that a wait never wakes before its
// deadline: 0 once `left` has run out, and at most INT_MAX (poll's longest
// bounded wait).
constexpr int poll_timeout(std::chrono::steady_clock::duration left) {
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  if (milliseconds <= 0) return 0;
  return milliseconds >= INT_MAX ? INT_MAX : static_cast<int>(milliseconds);
}

}  // namespace talvo::console
