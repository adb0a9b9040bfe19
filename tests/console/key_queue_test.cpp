#include "console/key_queue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace talvo::console {
namespace {

constexpr std::string_view kForty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abdf";

using Clock = KeyQueue::Clock;
using std::chrono::milliseconds;
// When the bytes of a test are read; the times after it are counted from here.
const Clock::time_point kRead = Clock::time_point{} + std::chrono::hours(1);

// A key as text: a plain key as its character, an extended one as "<N>".
std::string text(Key key) {
  return key.extended ? "<" + std::to_string(key.code) + ">" : std::string(1, static_cast<char>(key.code));
}

// Every key the queue gives until it is empty.
std::string drain(KeyQueue& queue) {
  std::string out;
  while (const auto key = queue.next()) out += text(*key);
  return out;
}

TEST(KeyQueue, OutsideAWaitEveryKeyComesInOrder) {
  KeyQueue queue;
  queue.add_bytes(kForty, kRead);
  EXPECT_EQ(drain(queue), kForty);
  EXPECT_EQ(queue.next(), std::nullopt) << "every byte decoded: the terminal is read again";
}

// The terminal is read again only once every key read before has been taken,
// so a paste waits in the terminal rather than here.
TEST(KeyQueue, NoMoreBytesWantedWhileKeysWait) {
  KeyQueue queue;
  EXPECT_EQ(queue.next(), std::nullopt) << "nothing read yet: the terminal is read";
  queue.add_bytes(kForty, kRead);
  for (std::size_t taken = 0; taken < kForty.size(); ++taken) {
    ASSERT_TRUE(queue.next()) << taken << " keys taken: the rest wait, and the terminal is not read";
  }
  EXPECT_FALSE(queue.next());
  EXPECT_FALSE(queue.next()) << "and stays so until more bytes come";
}

// During a wait every byte is decoded: 15 keys are kept, in order, Ctrl+C is
// taken out wherever it stands, the rest are dropped.
TEST(KeyQueue, DuringAWaitFifteenKeysAreKeptAndCtrlCTakenOut) {
  struct Case {
    std::string bytes;
    bool ctrl_c;
    std::string kept;
  };
  const std::string forty(kForty);
  const Case cases[] = {
      {"", false, ""},
      {"abd", false, "abd"},
      {forty, false, "ABCDEFGHIJKLMNO"},
      {"\x03", true, ""},
      {"ab\x03" "cd", true, "abcd"},
      {forty + "\x03", true, "ABCDEFGHIJKLMNO"},  // behind a full type-ahead
      {"\x03" + forty, true, "ABCDEFGHIJKLMNO"},
      {"\x1b[A\x1b[1;5F" "x", false, "<72><117>x"},
  };
  for (const Case& c : cases) {
    KeyQueue queue;
    queue.add_bytes(c.bytes, kRead);
    EXPECT_EQ(queue.take_all(), c.ctrl_c) << c.bytes;
    EXPECT_EQ(drain(queue), c.kept) << c.bytes;
  }
}

// Keys decoded before the wait keep their places; the wait fills the
// type-ahead up to 15 from the bytes still unread.
TEST(KeyQueue, AWaitAfterPollingKeepsTheFirstFifteenWaiting) {
  KeyQueue queue;
  queue.add_bytes(kForty.substr(0, 20), kRead);
  EXPECT_EQ(text(*queue.next()), "A");
  EXPECT_FALSE(queue.take_all());
  EXPECT_EQ(drain(queue), "BCDEFGHIJKLMNOP");
}

TEST(KeyQueue, CtrlCOutsideAWaitIsAKey) {
  KeyQueue queue;
  queue.add_bytes("a\x03" "b", kRead);
  EXPECT_EQ(drain(queue), "a\x03" "b");
}

TEST(KeyQueue, SequencesSplitAcrossReads) {
  KeyQueue queue;
  queue.add_bytes("x\x1b[", kRead);
  EXPECT_EQ(drain(queue), "x");
  EXPECT_TRUE(queue.decoder().pending());
  EXPECT_EQ(queue.next(), std::nullopt) << "the rest of the sequence is read from the terminal";
  queue.add_bytes("1;5", kRead);
  EXPECT_EQ(drain(queue), "");
  queue.add_bytes("Fz", kRead);
  EXPECT_EQ(drain(queue), "<117>z");
  EXPECT_FALSE(queue.decoder().pending());
}

// Only a whole Esc delay without a byte settles a lone Esc: a look that
// comes sooner, or soon after the next bytes, leaves the rest of the sequence
// its chance.
TEST(KeyQueue, OnlyAWholeEscDelayWithoutAByteSettlesALoneEsc) {
  KeyQueue queue;
  queue.add_bytes("\x1b", kRead);
  EXPECT_EQ(drain(queue), "");
  EXPECT_EQ(queue.settles_at(), kRead + KeyQueue::kEscDelay);
  queue.nothing_came(kRead + milliseconds(24));
  EXPECT_EQ(drain(queue), "");
  queue.nothing_came(kRead + milliseconds(25));
  EXPECT_EQ(drain(queue), "\x1b");
  EXPECT_EQ(queue.settles_at(), std::nullopt);

  // An arrow key in three reads, looked at in between (a device wait ended, say).
  queue.add_bytes("\x1b", kRead);
  EXPECT_EQ(drain(queue), "");
  queue.nothing_came(kRead + milliseconds(20));
  queue.add_bytes("[", kRead + milliseconds(20));
  EXPECT_EQ(drain(queue), "");
  queue.nothing_came(kRead + milliseconds(40));
  EXPECT_EQ(queue.settles_at(), kRead + milliseconds(45));
  queue.add_bytes("A", kRead + milliseconds(44));
  EXPECT_EQ(drain(queue), "<72>");
}

// An answer in a control string may come in more than one read: it outlasts
// one Esc delay and is settled after the next.
TEST(KeyQueue, AControlStringIsGivenUpAfterTwoDelays) {
  KeyQueue queue;
  queue.add_bytes("\x1bP1$r", kRead);
  EXPECT_EQ(drain(queue), "");
  queue.nothing_came(kRead + milliseconds(25));
  EXPECT_TRUE(queue.decoder().pending());
  EXPECT_EQ(queue.settles_at(), kRead + milliseconds(50));
  queue.nothing_came(kRead + milliseconds(49));
  EXPECT_TRUE(queue.decoder().pending());
  queue.nothing_came(kRead + milliseconds(50));
  EXPECT_FALSE(queue.decoder().pending());
  queue.add_bytes("x", kRead + milliseconds(60));
  EXPECT_EQ(drain(queue), "x");
}

// A letter is held for a combining mark only while more bytes wait: a read
// that filled its buffer may have left the mark in the terminal. A letter
// read on its own comes at once, and a mark read after it is refused.
TEST(KeyQueue, ALetterWaitsForACombiningMarkOnlyAfterAFullRead) {
  const std::string full_read = std::string(255, 'x') + "e";
  {
    KeyQueue queue;
    queue.add_bytes("e", kRead);
    EXPECT_EQ(drain(queue), "e");
    EXPECT_FALSE(queue.decoder().pending());
    queue.add_bytes("\xcc\x81", kRead);
    EXPECT_EQ(queue.next(), Key::untypable_character());
  }
  {
    KeyQueue queue;
    queue.add_bytes("e\xcc\x81", kRead);
    EXPECT_EQ(drain(queue), "\x82");
  }
  {
    KeyQueue queue;
    queue.add_bytes(full_read, kRead, true);
    EXPECT_EQ(drain(queue), std::string(255, 'x'));
    EXPECT_EQ(queue.next(), std::nullopt) << "the held letter waits for the terminal's next bytes";
    EXPECT_EQ(queue.settles_at(), kRead) << "the terminal is looked at again without a wait";
    queue.add_bytes("\xcc\x81", kRead);
    EXPECT_EQ(drain(queue), "\x82");
  }
  {
    KeyQueue queue;
    queue.add_bytes(full_read, kRead, true);
    EXPECT_EQ(drain(queue), std::string(255, 'x'));
    queue.nothing_came(kRead);
    EXPECT_EQ(drain(queue), "e");
    EXPECT_EQ(queue.settles_at(), std::nullopt);
  }
  {
    // During a wait every byte is decoded; the letter stays held all the same.
    KeyQueue queue;
    queue.add_bytes("xe", kRead, true);
    EXPECT_FALSE(queue.take_all());
    queue.add_bytes("\xcc\x81", kRead);
    EXPECT_FALSE(queue.take_all());
    EXPECT_EQ(drain(queue), "x\x82");
  }
}

// A long paste taken a key at a time, read in chunks as the terminal gives it.
TEST(KeyQueue, ALongPasteInChunks) {
  KeyQueue queue;
  const std::string chunk(256, 'x');
  std::size_t keys = 0;
  for (int read = 0; read < 400; ++read) {
    ASSERT_EQ(queue.next(), std::nullopt) << "the terminal is read only once every key is taken";
    queue.add_bytes(chunk, kRead);
    while (queue.next()) ++keys;
  }
  EXPECT_EQ(keys, 400 * chunk.size());
}

TEST(KeyQueue, OnlyCtrlCReachesAHiddenScreen) {
  const std::pair<Key, bool> cases[] = {
      {Key::plain(3), true},                     // Ctrl+C
      {Key::scan_code(scan::kEnd), false},       // End asks its confirmation on a screen to be seen
      {Key::plain('a'), false},
      {Key::plain(13), false},                   // Enter
      {Key::plain(27), false},                   // Esc
      {Key::scan_code(scan::kUp), false},
      {Key::scan_code(scan::kCtrlEnd), false},
      {Key::plain(scan::kEnd), false},           // "O", the plain key of End's code
  };
  for (const auto& [key, reaches] : cases) EXPECT_EQ(reaches_hidden_screen(key), reaches) << text(key);
}

}  // namespace
}  // namespace talvo::console
