// Most-significant-bit-first reader over a byte source. The source must stay
// readable 4 bytes past the last bit wanted: the accumulator loads whole bytes
// ahead of the bits it hands out.
#pragma once

#include <cstdint>

namespace ksound {

struct BitReader {
  uint32_t accumulator;  // loaded bits not yet consumed, right-aligned
  int32_t bitsHeld;      // valid low bits of accumulator, 0..32
  const uint8_t* readPointer;
  const uint8_t* windowStart;
  const uint8_t* limit;  // bound the Huffman decoders stop at

  void Position(const uint8_t* start) {
    readPointer = start;
    windowStart = start;
    accumulator = 0;
    bitsHeld = 0;
  }

  // Loads whole bytes until more than 24 bits are held.
  void Refill() {
    do {
      accumulator = (accumulator << 8) | *readPointer++;
      bitsHeld += 8;
    } while (bitsHeld <= 24);
  }

  uint32_t Peek(int n) const { return accumulator >> (bitsHeld - n); }

  void Consume(int n) {
    bitsHeld -= n;
    accumulator &= bitsHeld >= 32 ? 0xFFFFFFFFu : ((1u << bitsHeld) - 1u);
  }

  // The next n bits (0..20), first bit most significant.
  uint32_t ReadBits(int n) {
    if (n == 0) return 0;
    if (bitsHeld < n && bitsHeld <= 24) Refill();
    bitsHeld -= n;
    const uint32_t result = accumulator >> bitsHeld;
    accumulator &= (1u << bitsHeld) - 1u;
    return result;
  }

  // ReadBits for escape values (n 1..13): refills earlier so that one bit is
  // left afterwards for the sign, which the Huffman decoder takes unchecked.
  uint32_t ReadLinbits(int n) {
    if (bitsHeld < n + 2 && bitsHeld <= 24) Refill();
    bitsHeld -= n;
    const uint32_t result = accumulator >> bitsHeld;
    accumulator &= (1u << bitsHeld) - 1u;
    return result;
  }

  int32_t BitsConsumed() const {
    return static_cast<int32_t>(8 * (readPointer - windowStart)) - bitsHeld;
  }
};

}  // namespace ksound
