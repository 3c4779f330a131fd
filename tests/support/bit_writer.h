// Composes bit streams for tests, first bit most significant, as the MPEG
// audio bitstream and the decoder's BitReader order them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ksound {

class BitWriter {
 public:
  // Appends the low n bits of value (n 0..32), most significant first.
  BitWriter& Put(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) PutBit((value >> i) & 1u);
    return *this;
  }

  // Appends bits written as a string of '0' and '1'; other characters (spaces,
  // dots, apostrophes) are skipped, so "001 1" is four bits.
  BitWriter& Put(const std::string& bits) {
    for (char c : bits) {
      if (c == '0' || c == '1') PutBit(c == '1');
    }
    return *this;
  }

  BitWriter& PutBit(uint32_t bit) {
    if (bitCount_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<uint8_t>(0x80u >> (bitCount_ % 8));
    ++bitCount_;
    return *this;
  }

  size_t BitCount() const { return bitCount_; }

  // The stream, padded with zero bits to whole bytes, followed by `guard`
  // further bytes of `fill` (the read-ahead that the BitReader needs).
  std::vector<uint8_t> Bytes(size_t guard = 8, uint8_t fill = 0) const {
    std::vector<uint8_t> out = bytes_;
    out.insert(out.end(), guard, fill);
    return out;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t bitCount_ = 0;
};

}  // namespace ksound
