// BitReader: loading, ReadBits, ReadLinbits and the bit count.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "mp3/bit_reader.h"
#include "support/bit_writer.h"

namespace ksound {

namespace {

BitReader At(const std::vector<uint8_t>& bytes) {
  BitReader r{};
  r.Position(bytes.data());
  r.limit = bytes.data() + bytes.size();
  return r;
}

}  // namespace

TEST(BitReader, PositionClearsTheAccumulator) {
  const std::vector<uint8_t> bytes = {0xAB, 0xCD, 0, 0, 0, 0, 0, 0};
  BitReader r{};
  r.accumulator = 0x1234;
  r.bitsHeld = 13;
  r.Position(bytes.data() + 1);
  EXPECT_EQ(r.accumulator, 0u);
  EXPECT_EQ(r.bitsHeld, 0);
  EXPECT_EQ(r.readPointer, bytes.data() + 1);
  EXPECT_EQ(r.windowStart, bytes.data() + 1);
  EXPECT_EQ(r.BitsConsumed(), 0);
}

TEST(BitReader, ReadBitsZeroOnAFreshReaderLoadsNothing) {
  const std::vector<uint8_t> bytes = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
  BitReader r = At(bytes);
  EXPECT_EQ(r.ReadBits(0), 0u);
  EXPECT_EQ(r.readPointer, bytes.data());
  EXPECT_EQ(r.bitsHeld, 0);
  EXPECT_EQ(r.accumulator, 0u);
}

TEST(BitReader, TwelveBitsOfTheSyncWord) {
  const std::vector<uint8_t> bytes = {0xFF, 0xFB, 0x90, 0x64, 0, 0, 0, 0};
  BitReader r = At(bytes);
  EXPECT_EQ(r.ReadBits(12), 0xFFFu);
  EXPECT_EQ(r.bitsHeld, 20);
  EXPECT_EQ(r.readPointer, bytes.data() + 4);
  EXPECT_EQ(r.accumulator, 0xB9064u);  // the low 20 bits of FF FB 90 64
  EXPECT_EQ(r.BitsConsumed(), 12);
  // The header fields that follow: version 1, layer 1, protection 1.
  EXPECT_EQ(r.ReadBits(1), 1u);
  EXPECT_EQ(r.ReadBits(2), 1u);
  EXPECT_EQ(r.ReadBits(1), 1u);
  EXPECT_EQ(r.ReadBits(4), 9u);
  EXPECT_EQ(r.BitsConsumed(), 20);
}

TEST(BitReader, ReadsAcrossRefillsInOrder) {
  BitWriter w;
  const struct {
    uint32_t value;
    int n;
  } fields[] = {{1, 1},      {0x5A5A5, 20}, {3, 2}, {0, 7},
                {0x7FF, 11}, {0xABCDE, 20}, {1, 1}, {0x12345, 17}};
  int total = 0;
  for (const auto& f : fields) {
    w.Put(f.value, f.n);
    total += f.n;
  }
  const std::vector<uint8_t> bytes = w.Bytes();
  BitReader r = At(bytes);
  int consumed = 0;
  for (const auto& f : fields) {
    EXPECT_EQ(r.ReadBits(f.n), f.value);
    consumed += f.n;
    EXPECT_EQ(r.BitsConsumed(), consumed);
    EXPECT_GE(r.bitsHeld, 0);
    EXPECT_LE(r.bitsHeld, 32);
    EXPECT_EQ(r.bitsHeld >= 32 ? 0u : r.accumulator >> r.bitsHeld, 0u);
  }
  EXPECT_EQ(consumed, total);
}

TEST(BitReader, RefillLoadsBytesUntilMoreThan24BitsAreHeld) {
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // From 0 bits: four bytes.
  BitReader r = At(bytes);
  r.Refill();
  EXPECT_EQ(r.bitsHeld, 32);
  EXPECT_EQ(r.readPointer, bytes.data() + 4);
  EXPECT_EQ(r.accumulator, 0x01020304u);
  // From 24 bits: one byte (24 is not more than 24).
  r.ReadBits(8);
  EXPECT_EQ(r.bitsHeld, 24);
  r.Refill();
  EXPECT_EQ(r.bitsHeld, 32);
  EXPECT_EQ(r.readPointer, bytes.data() + 5);
  // From 17 bits: one byte.
  r.ReadBits(15);
  r.Refill();
  EXPECT_EQ(r.bitsHeld, 25);
  EXPECT_EQ(r.readPointer, bytes.data() + 6);
}

TEST(BitReader, ReadBitsRefillsOnlyWhenShort) {
  const std::vector<uint8_t> bytes = {0xF0, 0x0F, 0xAA, 0x55, 0xC3, 0x3C, 0, 0, 0, 0};
  BitReader r = At(bytes);
  r.ReadBits(20);  // loads 4 bytes, 12 left
  ASSERT_EQ(r.bitsHeld, 12);
  const uint8_t* p = r.readPointer;
  EXPECT_EQ(r.ReadBits(12), 0xA55u);  // exactly what is held: no load
  EXPECT_EQ(r.readPointer, p);
  EXPECT_EQ(r.bitsHeld, 0);
  EXPECT_EQ(r.ReadBits(1), 1u);  // now it loads
  EXPECT_EQ(r.readPointer, p + 4);
}

struct LinbitsCase {
  int held;      // bits held before the call
  int n;         // linbits
  bool refills;  // whether ReadLinbits loads bytes
};

void PrintTo(const LinbitsCase& c, std::ostream* os) {
  *os << "held " << c.held << ", n " << c.n << (c.refills ? ", refills" : ", no refill");
}

class BitReaderLinbits : public ::testing::TestWithParam<LinbitsCase> {};

// ReadLinbits refills when fewer than n + 2 bits are held, so that a sign bit
// is always left after the escape bits; ReadBits would wait for fewer than n.
TEST_P(BitReaderLinbits, RefillThresholdIsNPlusTwo) {
  const LinbitsCase c = GetParam();
  BitWriter w;
  // 32 - held filler bits, then a known pattern.
  w.Put(0, 32 - c.held);
  for (int i = 0; i < 64; ++i) w.PutBit((i * 7 + 3) % 5 < 2);
  const std::vector<uint8_t> bytes = w.Bytes();
  BitReader r = At(bytes);
  r.ReadBits(32 - c.held > 20 ? 20 : 32 - c.held);
  if (32 - c.held > 20) r.ReadBits(32 - c.held - 20);
  ASSERT_EQ(r.bitsHeld + 8 * static_cast<int>(bytes.data() + 4 - r.readPointer), c.held);
  // Bring the reader to exactly `held` bits with nothing loaded beyond.
  ASSERT_EQ(r.readPointer, bytes.data() + 4);
  ASSERT_EQ(r.bitsHeld, c.held);

  BitReader expected = r;
  const uint32_t want = expected.ReadBits(c.n);  // same bits, whatever is loaded
  const uint8_t* before = r.readPointer;
  EXPECT_EQ(r.ReadLinbits(c.n), want);
  EXPECT_EQ(r.readPointer != before, c.refills);
  EXPECT_EQ(r.BitsConsumed(), 32 - c.held + c.n);
  EXPECT_GE(r.bitsHeld, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BitReaderLinbits,
                         ::testing::Values(LinbitsCase{3, 1, false}, LinbitsCase{2, 1, true},
                                           LinbitsCase{15, 13, false}, LinbitsCase{14, 13, true},
                                           LinbitsCase{13, 13, true}, LinbitsCase{6, 4, false},
                                           LinbitsCase{5, 4, true}, LinbitsCase{24, 13, false},
                                           LinbitsCase{12, 10, false}, LinbitsCase{11, 10, true}));

TEST(BitReader, ReadLinbitsWithMoreThan24BitsHeldDoesNotLoad) {
  const std::vector<uint8_t> bytes = {0xFF, 0x00, 0xFF, 0x00, 0xFF, 0, 0, 0};
  BitReader r = At(bytes);
  r.Refill();  // 32 bits held
  EXPECT_EQ(r.ReadLinbits(13), 0x1FE0u);
  EXPECT_EQ(r.bitsHeld, 19);
  EXPECT_EQ(r.readPointer, bytes.data() + 4);
}

}  // namespace ksound
