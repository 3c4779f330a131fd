#include "mp3_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "music/mp3_format.h"
#include "stop_signal.h"

namespace ksound_tools {
namespace {

// Enough to hold a frame header and the header one frame after it.
constexpr size_t kSyncLookahead = 4096;
constexpr size_t kSyncChunk = 64 * 1024;

// fread that goes on after a signal that did not ask for a stop, and ends
// at once after one that did. A read that failed leaves its errno in error.
size_t ReadSome(std::FILE* file, uint8_t* destination, size_t count, int& error) {
  size_t got = 0;
  while (got < count && !StopRequested()) {
    const size_t n = std::fread(destination + got, 1, count - got, file);
    got += n;
    if (got == count) break;
    // Short: the end, an error, or a signal that interrupted the wait.
    if (!std::ferror(file)) break;
    if (errno != EINTR) {
      error = errno != 0 ? errno : EIO;
      break;
    }
    std::clearerr(file);
  }
  return got;
}

}  // namespace

int32_t PlausibleFrameLength(const uint8_t* bytes) {
  ksound::FrameHeader header;
  const int32_t length = ksound::FrameLengthAt(bytes, header);
  return length > 0 && header.layerCode == 1 ? length : 0;
}

uint32_t ByteStream::Read(uint8_t* destination, uint32_t count) {
  size_t got = 0;
  if (pendingAt < pending.size()) {
    got = std::min<size_t>(count, pending.size() - pendingAt);
    std::memcpy(destination, pending.data() + pendingAt, got);
    pendingAt += got;
    if (pendingAt == pending.size()) {
      std::vector<uint8_t>().swap(pending);
      pendingAt = 0;
    }
  }
  if (readError == 0) got += ReadSome(file, destination + got, count - got, readError);
  // The bytes before a failed read are handed out first; the next call fails.
  if (readError != 0 && got == 0) return kReadFailed;
  return static_cast<uint32_t>(got);
}

int64_t ByteStream::SkipToFirstSync() {
  std::vector<uint8_t> data;
  int64_t dataOffset = 0;  // offset in the input of data[0]
  while (!StopRequested()) {
    const size_t before = data.size();
    data.resize(before + kSyncChunk);
    uint32_t got = Read(data.data() + before, kSyncChunk);
    if (got == kReadFailed) got = 0;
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
        pending.assign(data.begin() + static_cast<std::ptrdiff_t>(i), data.end());
        pendingAt = 0;
        return dataOffset + static_cast<int64_t>(i);
      }
    }
    if (atEnd) return -1;
    data.erase(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(judged));
    dataOffset += static_cast<int64_t>(judged);
  }
  return -1;
}

bool MeasureMp3File(const std::string& path, ksound::Mp3StreamLength& length) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) return false;
  ByteStream stream(file.get());
  length = ksound::MeasureMp3Stream(stream);
  return !std::ferror(file.get()) || StopRequested();
}

std::string DescribeFormat(const ksound::Mp3Format& format) {
  return std::string(ksound::VersionName(format.version)) + " " + ksound::LayerName(format.layer) +
         ", " + std::to_string(format.sampleRate) + " Hz, " +
         (format.channels == 1 ? "1 channel" : "2 channels");
}

}  // namespace ksound_tools
