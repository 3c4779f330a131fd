// A HostFile over bytes in memory, for the tests' file system and the fuzz
// targets. It shares its bytes, so an open file keeps what it was opened on
// even when the test replaces the file, and counts itself in *live while open.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ksound/host_file.h"

class ByteFile final : public HostFile {
 public:
  ByteFile(std::shared_ptr<const std::vector<uint8_t>> bytes, std::shared_ptr<int> live)
      : bytes(std::move(bytes)), live(std::move(live)) {
    ++*this->live;
  }

  HRESULT KSOUND_STDCALL QueryInterface(REFIID, void**) override {
    return static_cast<HRESULT>(0x80004001u);
  }
  ULONG KSOUND_STDCALL AddRef() override { return ++references; }
  ULONG KSOUND_STDCALL Release() override {
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }
  void KSOUND_STDCALL NotCalledByLibrary() override {}
  uint32_t KSOUND_STDCALL Read(void* destination, uint32_t byteCount) override {
    const size_t size = bytes->size();
    const size_t available = position < size ? size - position : 0;
    const size_t count = std::min<size_t>(available, byteCount);
    if (count > 0) std::memcpy(destination, bytes->data() + position, count);
    position += count;
    return static_cast<uint32_t>(count);
  }
  int32_t KSOUND_STDCALL Seek(int32_t offset, int32_t origin) override {
    const int64_t base = origin == 1 ? static_cast<int64_t>(position) : 0;
    const int64_t target = base + offset;
    position = target < 0 ? 0 : static_cast<size_t>(target);
    return 0;
  }
  uint32_t KSOUND_STDCALL Tell() override { return static_cast<uint32_t>(position); }

 private:
  ~ByteFile() { --*live; }

  const std::shared_ptr<const std::vector<uint8_t>> bytes;
  size_t position = 0;
  const std::shared_ptr<int> live;
  std::atomic<ULONG> references{1};
};
