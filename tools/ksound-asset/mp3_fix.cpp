#include <cstdio>
#include <cstring>
#include <memory>

#include "file_checks.h"
#include "fixes.h"
#include "mp3_file.h"
#include "refusal_reasons.h"

namespace ksound_asset {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// The bytes of an ID3v2 tag at the start of the file (0 when none): a
// 10-byte header with a size in four 7-bit bytes, and a footer if flagged.
uint64_t Id3v2Bytes(std::FILE* file) {
  uint8_t header[10];
  if (std::fseek(file, 0, SEEK_SET) != 0 || std::fread(header, 1, 10, file) != 10) return 0;
  if (std::memcmp(header, "ID3", 3) != 0) return 0;
  uint64_t body = 0;
  for (int i = 6; i < 10; ++i) body = body << 7 | (header[i] & 0x7F);
  return 10 + body + ((header[5] & 0x10) != 0 ? 10 : 0);
}

std::string Bytes(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace

uint64_t EndOfFrames(std::FILE* file, uint64_t start, uint64_t size) {
  uint64_t at = start;
  uint8_t header[4];
  while (at + 4 <= size) {
    if (std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 ||
        std::fread(header, 1, 4, file) != 4)
      break;
    const int32_t length = ksound_tools::PlausibleFrameLength(header);
    if (length == 0) break;
    at += static_cast<uint64_t>(length);
  }
  return at < size ? at : size;
}

bool FixMp3(const std::string& in, OutputFile& out, std::string& done, std::string& reason) {
  File file(std::fopen(in.c_str(), "rb"), std::fclose);
  if (!file) {
    reason = "cannot be read";
    return false;
  }
  const uint64_t size = ksound_tools::FileSize(in);
  const uint64_t tag = Id3v2Bytes(file.get());
  if (tag >= size) {
    reason = "is all ID3v2 tag, with no audio after it";
    return false;
  }
  std::fseek(file.get(), static_cast<long>(tag), SEEK_SET);
  ksound_tools::ByteStream stream(file.get());
  const int64_t found = stream.SkipToFirstSync();
  if (found < 0) {
    reason = tag > 0 ? "holds no MPEG audio Layer III frame after its ID3v2 tag"
                     : ksound_tools::ExplainMusicRefusal(in);
    return false;
  }
  const uint64_t start = tag + static_cast<uint64_t>(found);
  const uint64_t end = EndOfFrames(file.get(), start, size);
  if (!out.CopyFrom(file.get(), start, end - start)) {
    reason = "copying the frames failed";
    return false;
  }
  std::string before = Bytes(start) + " before the first frame";
  if (tag > 0)
    before +=
        start == tag ? " (an ID3v2 tag)" : " (an ID3v2 tag and " + Bytes(start - tag) + " more)";
  done = start > 0 ? "stripped " + before : "";
  if (end < size)
    done += std::string(done.empty() ? "stripped " : " and ") + Bytes(size - end) +
            " after the last frame";
  return true;
}

}  // namespace ksound_asset
