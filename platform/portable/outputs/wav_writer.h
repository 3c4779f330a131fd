// Writes mixed frames (16-bit stereo) to a PCM WAV file that is valid at
// every moment: the data goes out first and the sizes in the header follow
// it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/portable/mixer/mixer.h"

namespace ksound_portable {

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter() { Close(); }

  // Creates or empties path for frames at rate; false, with the reason,
  // when it cannot.
  bool Open(const std::string& path, uint32_t rate, std::string& reason);
  void Append(const int16_t* frames, uint32_t count);
  void Close();
  bool IsOpen() const { return file >= 0; }

 private:
  static constexpr uint32_t kHeaderBytes = 44;
  bool WriteHeader();

  int file = -1;
  uint8_t header[kHeaderBytes] = {};
  uint32_t dataBytes = 0;
};

}  // namespace ksound_portable
