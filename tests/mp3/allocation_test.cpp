// The decoder allocates nothing after construction: Setup and
// DecodeFrame are run over every conformance stream with the global
// allocation functions of this test program counting, and the object stays
// under 40 KB.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "decode_tool.h"
#include "mp3/kl3_audio_decoder.h"

namespace ksound {

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* Allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

// Counts the allocations made between construction and destruction.
class CountAllocations {
 public:
  CountAllocations() {
    allocations = 0;
    counting = true;
  }
  ~CountAllocations() { counting = false; }
  long Count() const { return allocations.load(); }
};

}  // namespace
}  // namespace ksound

void* operator new(std::size_t size) { return ksound::Allocate(size); }
void* operator new[](std::size_t size) { return ksound::Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (ksound::counting.load(std::memory_order_relaxed))
    ksound::allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return operator new(size, tag);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace ksound {
namespace {

TEST(DecoderAllocationTest, TheObjectStaysUnder40KB) {
  std::cout << "sizeof(KL3AudioDecoder) = " << sizeof(KL3AudioDecoder) << " bytes" << std::endl;
  EXPECT_LT(sizeof(KL3AudioDecoder), 40u * 1024u);
  RecordProperty("sizeof", static_cast<int>(sizeof(KL3AudioDecoder)));
}

TEST(DecoderAllocationTest, CountsWhatItShouldCount) {
  CountAllocations count;
  std::unique_ptr<int> p(new int(3));
  EXPECT_EQ(count.Count(), 1);
}

// Every stream whose first header the decoder accepts, frame by frame, plus
// a second Setup on the same object: no allocation at all.
TEST(DecoderAllocationTest, SetupAndDecodeFrameAllocateNothing) {
  SKIP_WITHOUT_VECTORS();
  const char* names[] = {
      "l3-compl",    "l3-he_32khz", "l3-he_48khz", "l3-he_mode",          "l3-hecommon",
      "l3-si",       "l3-si_block", "l3-si_huff",  "M2L3_bitrate_16_all", "M2L3_bitrate_22_all",
      "M2L3_compl24"};
  auto decoder = std::make_unique<KL3AudioDecoder>();
  std::vector<int16_t> pcm(2304);
  long frames = 0;
  for (const char* name : names) {
    std::vector<uint8_t> stream =
        decode_tool::ReadBytes(decode_tool::VectorsDir() + "/" + name + ".mp3");
    ASSERT_FALSE(stream.empty()) << name;
    const size_t size = stream.size();
    stream.resize(size + 2048, 0);
    FrameHeader header{};
    CountAllocations count;
    const int32_t length = header.ParseHeader(stream.data());
    ASSERT_EQ(decoder->Setup(header, length), 1) << name;
    for (size_t at = 0; at + static_cast<size_t>(length) <= size;) {
      DecodeResult result{0, 0};
      decoder->DecodeFrame(result, stream.data() + at, pcm.data());
      if (result.consumed < 1) break;
      at += static_cast<size_t>(result.consumed);
      ++frames;
    }
    EXPECT_EQ(count.Count(), 0) << name;
  }
  EXPECT_GT(frames, 1500);
}

}  // namespace

}  // namespace ksound
