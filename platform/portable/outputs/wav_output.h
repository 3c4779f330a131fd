// Periods mixed in real time, written to a WAV file.
#pragma once

#include "platform/portable/outputs/paced_output.h"
#include "platform/portable/outputs/wav_writer.h"

namespace ksound_portable {

class WavSink final : public PeriodSink {
 public:
  explicit WavSink(std::string path) : path(std::move(path)) {}

  bool Open(const WAVEFORMATEX& format, std::string& reason) override {
    return file.Open(path, format, reason);
  }
  void Deliver(const uint8_t* bytes, uint32_t byteCount) override { file.Append(bytes, byteCount); }
  void Close() override { file.Close(); }

 private:
  const std::string path;
  WavWriter file;
};

}  // namespace ksound_portable
