// Rewrites the stereo IMA ADPCM WAV file that sox makes into the layout of the
// game's effect files: an 18-byte format chunk (sox writes 20, with a
// samples-per-block field that the library derives from the block align), and
// a data chunk whose size field counts the bytes of the decoded 16-bit stereo
// PCM, the size of the sound buffer, while the compressed blocks follow it.
// Keeps the fact chunk; drops every other chunk.
//
//   ksound-demo-ima-wav INPUT.wav OUTPUT.wav
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

uint32_t Read32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

void Append32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

uint16_t Read16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

void AppendChunk(std::vector<uint8_t>& out, const char* tag, const uint8_t* body, uint32_t size,
                 uint32_t sizeField) {
  out.insert(out.end(), tag, tag + 4);
  Append32(out, sizeField);
  out.insert(out.end(), body, body + size);
  if (size % 2 != 0) out.push_back(0);
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "ksound-demo-ima-wav: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: ksound-demo-ima-wav INPUT.wav OUTPUT.wav");
  std::ifstream input(argv[1], std::ios::binary);
  if (!input) return Fail(std::string("cannot open ") + argv[1]);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(input)),
                                   std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return Fail(std::string(argv[1]) + " is not a RIFF WAVE file");

  const uint8_t* format = nullptr;
  const uint8_t* fact = nullptr;
  const uint8_t* data = nullptr;
  uint32_t factSize = 0;
  uint32_t dataSize = 0;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = Read32(bytes, at + 4);
    const size_t body = at + 8;
    if (size > bytes.size() - body) return Fail(std::string(argv[1]) + " has a truncated chunk");
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) format = &bytes[body];
    if (std::memcmp(&bytes[at], "fact", 4) == 0) fact = &bytes[body], factSize = size;
    if (std::memcmp(&bytes[at], "data", 4) == 0) data = &bytes[body], dataSize = size;
    at = body + size + size % 2;
  }
  if (format == nullptr || data == nullptr)
    return Fail(std::string(argv[1]) + " has no format or no data chunk");
  const uint16_t formatTag = Read16(format);
  const uint16_t channels = Read16(format + 2);
  const uint16_t blockAlign = Read16(format + 12);
  if (formatTag != 0x11 || channels != 2 || blockAlign <= 8)
    return Fail(std::string(argv[1]) + " is not stereo IMA ADPCM");
  // Each stereo block of B bytes decodes to B - 7 frames of 4 bytes.
  const uint32_t decodedBytes = dataSize / blockAlign * (blockAlign - 7u) * 4u;

  uint8_t format18[18] = {};
  std::memcpy(format18, format, 16);  // cbSize stays 0: nothing follows it
  std::vector<uint8_t> out(bytes.begin(), bytes.begin() + 12);
  AppendChunk(out, "fmt ", format18, sizeof format18, sizeof format18);
  if (fact != nullptr) AppendChunk(out, "fact", fact, factSize, factSize);
  AppendChunk(out, "data", data, dataSize, decodedBytes);
  const uint32_t riffSize = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));

  std::ofstream output(argv[2], std::ios::binary | std::ios::trunc);
  output.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!output) return Fail(std::string("cannot write ") + argv[2]);
  return 0;
}
