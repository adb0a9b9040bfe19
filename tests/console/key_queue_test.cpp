#include "console/key_queue.hpp"

#include <gtest/gtest.h>

#include <string>

namespace talvo::console {
namespace {

// The last key of each text is no letter that takes accents: such a letter
// waits for a combining mark until the next byte or the delay.
constexpr std::string_view kForty = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abdf";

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
  queue.add_bytes(kForty);
  EXPECT_EQ(drain(queue), kForty);
  EXPECT_TRUE(queue.wants_bytes());
}

// The terminal is read again only once every key read before has been taken,
// so a paste waits in the terminal rather than here.
TEST(KeyQueue, NoMoreBytesWantedWhileKeysWait) {
  KeyQueue queue;
  EXPECT_TRUE(queue.wants_bytes());
  queue.add_bytes(kForty);
  for (std::size_t taken = 0; taken < kForty.size(); ++taken) {
    EXPECT_FALSE(queue.wants_bytes()) << taken << " keys taken";
    ASSERT_TRUE(queue.next());
  }
  EXPECT_TRUE(queue.wants_bytes());
  EXPECT_FALSE(queue.next());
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
    queue.add_bytes(c.bytes);
    EXPECT_EQ(queue.take_all(), c.ctrl_c) << c.bytes;
    EXPECT_EQ(drain(queue), c.kept) << c.bytes;
  }
}

// Keys decoded before the wait keep their places; the wait fills the
// type-ahead up to 15 from the bytes still unread.
TEST(KeyQueue, AWaitAfterPollingKeepsTheFirstFifteenWaiting) {
  KeyQueue queue;
  queue.add_bytes(kForty.substr(0, 20));
  EXPECT_EQ(text(*queue.next()), "A");
  EXPECT_FALSE(queue.take_all());
  EXPECT_EQ(drain(queue), "BCDEFGHIJKLMNOP");
}

TEST(KeyQueue, CtrlCOutsideAWaitIsAKey) {
  KeyQueue queue;
  queue.add_bytes("a\x03" "b");
  EXPECT_EQ(drain(queue), "a\x03" "b");
}

TEST(KeyQueue, SequencesSplitAcrossReads) {
  KeyQueue queue;
  queue.add_bytes("x\x1b[");
  EXPECT_EQ(drain(queue), "x");
  EXPECT_TRUE(queue.pending());
  EXPECT_TRUE(queue.wants_bytes());
  queue.add_bytes("1;5");
  EXPECT_EQ(drain(queue), "");
  queue.add_bytes("Fz");
  EXPECT_EQ(drain(queue), "<117>z");
  EXPECT_FALSE(queue.pending());
}

TEST(KeyQueue, ALoneEscOnceTimeHasPassed) {
  KeyQueue queue;
  queue.add_bytes("\x1b");
  EXPECT_EQ(drain(queue), "");
  EXPECT_TRUE(queue.pending());
  queue.time_passed();
  EXPECT_EQ(drain(queue), "\x1b");
}

// A letter and its combining mark in two reads make one character (é).
TEST(KeyQueue, ALetterWaitsForACombiningMarkInTheNextRead) {
  KeyQueue queue;
  queue.add_bytes("e");
  EXPECT_EQ(drain(queue), "");
  EXPECT_TRUE(queue.pending());
  EXPECT_TRUE(queue.wants_bytes());
  queue.add_bytes("\xcc\x81");
  EXPECT_EQ(drain(queue), "\x82");
  queue.add_bytes("e");
  EXPECT_EQ(drain(queue), "");
  queue.time_passed();
  EXPECT_EQ(drain(queue), "e");
}

// A long paste taken a key at a time, read in chunks as the terminal gives it.
TEST(KeyQueue, ALongPasteInChunks) {
  KeyQueue queue;
  const std::string chunk(256, 'x');
  std::size_t keys = 0;
  for (int read = 0; read < 400; ++read) {
    ASSERT_TRUE(queue.wants_bytes());
    queue.add_bytes(chunk);
    while (queue.next()) ++keys;
  }
  EXPECT_EQ(keys, 400 * chunk.size());
}

TEST(KeyQueue, OnlyTheKeysThatEndTheRunReachAHiddenScreen) {
  const std::pair<Key, bool> cases[] = {
      {Key::plain(3), true},                     // Ctrl+C
      {Key::scan_code(scan::kEnd), true},        // End, and End again to confirm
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
