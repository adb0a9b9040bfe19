// What the editor and dialogue fuzz targets share: reading their input, the key
// script it spells, and the report of a finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/screen.hpp"
#include "support/headless.hpp"

namespace talvo::fuzz {

// Reads the fuzzer's bytes front to back; past the end every byte reads as 0.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  std::string text(std::size_t length);
  bool done() const { return at_ >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The rest of the input as keys, the way the PC keyboard gives them: a byte
// 1 to 255 is that character; 0 and a scan code 1 to 255 is an extended key;
// 0, 0 and n lets n x 5 ms pass before the next key, and 0, 0, 0 is a typed
// character that code page 437 lacks.
void script_keys(ByteReader& input, test::HeadlessBackend& keys, std::string& notation);

// Prints the input's key script, the faults and the screen, and aborts, so
// that the fuzzer keeps the input.
[[noreturn]] void report(const std::string& setting, const std::string& notation,
                         const std::vector<std::string>& faults, const console::Screen& screen);

}  // namespace talvo::fuzz
