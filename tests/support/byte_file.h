// A HostFile over bytes in memory, for the tests' file system and the fuzz
// targets. It shares its bytes, so an open file keeps what it was opened on
// even when the test replaces the file, and counts itself in *live while open
// (a count that a stream's worker may change as it releases the file).
//
// It may misbehave in one of the ways a game's file object may: a read error
// from some byte on, reads that come short before the end, counts above what
// was asked, or a file that shrinks while it is open. The fault is fixed when
// the file is opened, so the stream's worker reads it without any shared
// state.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ksound/host_file.h"

struct FileFault {
  enum Kind {
    kNone,
    // From byte `at` on every read fails: it reports a count above the one
    // asked for (0xFFFFFFFF), the library's sign of a read error.
    kErrorAt,
    // From byte `at` on every read gives 0 bytes, as at the end of the file.
    kVanishAt,
    // Each read gives at most `at` bytes (1 when `at` is 0), also before the end.
    kShortReads,
    // Each read that goes past byte `at` copies what it should but reports a
    // byte more than it was asked for.
    kOverReport,
    // After the first read the file ends at byte `at`.
    kShrinkTo,
  };
  Kind kind = kNone;
  uint32_t at = 0;
};

class ByteFile final : public HostFile {
 public:
  ByteFile(std::shared_ptr<const std::vector<uint8_t>> bytes,
           std::shared_ptr<std::atomic<int>> live, FileFault fault = FileFault())
      : bytes(std::move(bytes)), fault(fault), size(this->bytes->size()), live(std::move(live)) {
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
    const bool stopsAt = fault.kind == FileFault::kErrorAt || fault.kind == FileFault::kVanishAt;
    if (stopsAt && position >= fault.at) return fault.kind == FileFault::kErrorAt ? 0xFFFFFFFFu : 0;
    const size_t end = stopsAt ? std::min<size_t>(size, fault.at) : size;
    size_t count = position < end ? std::min<size_t>(end - position, byteCount) : 0;
    if (fault.kind == FileFault::kShortReads)
      count = std::min<size_t>(count, std::max(1u, fault.at));
    if (count > 0) std::memcpy(destination, bytes->data() + position, count);
    position += count;
    if (fault.kind == FileFault::kShrinkTo) size = std::min<size_t>(size, fault.at);
    if (fault.kind == FileFault::kOverReport && position > fault.at) return byteCount + 1;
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
  const FileFault fault;
  size_t size;
  size_t position = 0;
  const std::shared_ptr<std::atomic<int>> live;
  std::atomic<ULONG> references{1};
};
