// Mixes in real time into a WAV file.
#pragma once

#include "platform/portable/outputs/paced_output.h"
#include "platform/portable/outputs/wav_writer.h"

namespace ksound_portable {

class WavOutput final : public PacedOutput {
 public:
  WavOutput(std::shared_ptr<Mixer> mixer, std::string path)
      : PacedOutput(std::move(mixer)), path_(std::move(path)) {}
  ~WavOutput() override { Stop(); }

 protected:
  bool OpenSink(const WAVEFORMATEX& format, std::string& reason) override {
    return file_.Open(path_, format, reason);
  }
  void Deliver(const uint8_t* bytes, uint32_t byteCount) override { file_.Append(bytes, byteCount); }
  void CloseSink() override { file_.Close(); }

 private:
  const std::string path_;
  WavWriter file_;
};

}  // namespace ksound_portable
