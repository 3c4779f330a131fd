// Periods mixed in real time, written to a WAV file.
#pragma once

#include "platform/portable/outputs/paced_output.h"
#include "platform/portable/outputs/wav_writer.h"

namespace ksound_portable {

class WavSink final : public PeriodSink {
 public:
  explicit WavSink(std::string path) : path(std::move(path)) {}

  bool Open(uint32_t rate, std::string& reason) override { return file.Open(path, rate, reason); }
  void Deliver(const int16_t* frames, uint32_t count) override { file.Append(frames, count); }
  void Close() override { file.Close(); }

 private:
  const std::string path;
  WavWriter file;
};

}  // namespace ksound_portable
