#include "player_decode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "stop_signal.h"

namespace ksound_tools {
namespace {

// The player's input window and refill threshold.
constexpr int32_t kInputBytes = 60000;
constexpr int32_t kRefillBelow = 2500;
// Enough to hold a frame header and the header one frame after it.
constexpr size_t kSyncLookahead = 4096;
constexpr size_t kSyncChunk = 64 * 1024;

// fread that goes on after a signal that did not ask for a stop, and ends
// at once after one that did.
size_t ReadSome(std::FILE* file, uint8_t* destination, size_t count) {
  size_t got = 0;
  while (got < count && !StopRequested()) {
    const size_t n = std::fread(destination + got, 1, count - got, file);
    got += n;
    if (got == count) break;
    // Short: the end, an error, or a signal that interrupted the wait.
    if (!std::ferror(file) || errno != EINTR) break;
    std::clearerr(file);
  }
  return got;
}

}  // namespace

int32_t PlausibleFrameLength(const uint8_t* bytes) {
  ksound::FrameHeader header;
  std::memset(&header, 0, sizeof header);
  const int32_t length = header.ParseHeader(bytes);
  if (length <= 0 || header.layerCode != 1 || header.sampleRateIndex == 3) return 0;
  return length + header.paddingBit;
}

size_t ByteStream::Read(uint8_t* destination, size_t count) {
  size_t got = 0;
  if (pendingAt_ < pending_.size()) {
    got = std::min(count, pending_.size() - pendingAt_);
    std::memcpy(destination, pending_.data() + pendingAt_, got);
    pendingAt_ += got;
    if (pendingAt_ == pending_.size()) {
      std::vector<uint8_t>().swap(pending_);
      pendingAt_ = 0;
    }
  }
  return got + ReadSome(file_, destination + got, count - got);
}

int64_t ByteStream::SkipToFirstSync() {
  std::vector<uint8_t> data;
  int64_t dataOffset = 0;  // offset in the input of data[0]
  while (!StopRequested()) {
    const size_t before = data.size();
    data.resize(before + kSyncChunk);
    const size_t got = Read(data.data() + before, kSyncChunk);
    data.resize(before + got);
    if (StopRequested()) return -1;
    const bool atEnd = got < kSyncChunk;
    // A header is judged once its follower is in, or the input has ended.
    const size_t judged = atEnd ? data.size() : data.size() - std::min(data.size(), kSyncLookahead);
    for (size_t i = 0; i < judged && i + 4 <= data.size(); ++i) {
      // Every header begins with a byte of eight set bits: the rest is
      // passed over at memchr's speed.
      const void* sync = std::memchr(&data[i], 0xFF, judged - i);
      if (sync == nullptr) break;
      i = static_cast<size_t>(static_cast<const uint8_t*>(sync) - data.data());
      if (i + 4 > data.size()) break;
      const int32_t length = PlausibleFrameLength(&data[i]);
      if (length == 0) continue;
      const size_t next = i + static_cast<size_t>(length);
      if (next + 4 > data.size() || PlausibleFrameLength(&data[next]) != 0) {
        pending_.assign(data.begin() + static_cast<std::ptrdiff_t>(i), data.end());
        pendingAt_ = 0;
        return dataOffset + static_cast<int64_t>(i);
      }
    }
    if (atEnd) return -1;
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(judged));
    dataOffset += static_cast<int64_t>(judged);
  }
  return -1;
}

PlayerDecode::PlayerDecode(ByteStream& stream, int64_t offset) : stream_(stream), offset_(offset) {}

void PlayerDecode::Refill() {
  if (bytesAvailable_ < 0) bytesAvailable_ = 0;
  if (bytesAvailable_ >= kRefillBelow) return;
  if (bytesAvailable_ > 0)
    std::memmove(window_.get(), readPosition_, static_cast<size_t>(bytesAvailable_));
  const size_t room = static_cast<size_t>(kInputBytes - bytesAvailable_);
  bytesAvailable_ += static_cast<int32_t>(stream_.Read(window_.get() + bytesAvailable_, room));
  readPosition_ = window_.get();
}

PlayerDecode::Start PlayerDecode::Open() {
  // As the player opens the file: the window zeroed, filled, and the first
  // four bytes taken as the stream's header.
  window_.reset(new uint8_t[kInputBytes]());
  readPosition_ = window_.get();
  Refill();
  std::memset(&header_, 0, sizeof header_);
  minimumFrameBytes_ = header_.ParseHeader(window_.get());
  if (minimumFrameBytes_ == 0) return Start::kNotAHeader;
  decoder_ = std::make_unique<ksound::KL3AudioDecoder>();
  if (decoder_->Setup(header_, minimumFrameBytes_) == 0) {
    decoder_.reset();
    return Start::kRefusedBySetup;
  }
  std::memset(&format_, 0, sizeof format_);
  decoder_->GetOutputFormat(format_);
  return Start::kDecoding;
}

int32_t PlayerDecode::Next(int16_t* pcm) {
  if (decoder_ == nullptr || refusedAt_ >= 0) return -1;
  Refill();
  if (bytesAvailable_ < minimumFrameBytes_) return -1;
  std::memset(pcm, 0, kLongestFrameOutput);
  ksound::DecodeResult result;
  result.consumed = 0;
  result.produced = 0;
  decoder_->DecodeFrame(result, readPosition_, pcm);
  if (result.consumed < 1) {
    refusedAt_ = offset_;
    return -1;
  }
  // A last frame may claim more bytes than the input still had: the read
  // position stops at the end of the valid input.
  const int32_t step = std::min(result.consumed, bytesAvailable_);
  readPosition_ += step;
  offset_ += step;
  bytesAvailable_ -= result.consumed;
  return std::max<int32_t>(0, std::min(result.produced, kLongestFrameOutput));
}

bool PlayerDecode::BeginsWithId3Tag() const {
  return window_ != nullptr && std::memcmp(window_.get(), "ID3", 3) == 0;
}

std::string PlayerDecode::Describe() const {
  const char* version =
      header_.syncWord == 0xFFE ? "MPEG 2.5" : (header_.versionBit == 1 ? "MPEG-1" : "MPEG-2");
  return std::string(version) + " Layer III, " + std::to_string(format_.sampleRate) + " Hz, " +
         (format_.channels == 1 ? "1 channel" : "2 channels");
}

}  // namespace ksound_tools
