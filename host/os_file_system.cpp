// The part of OsFileSystem that every operating system shares: identity
// tokens per distinct file, and each unopenable path said once. Written
// without the standard library (see os_files.h).
#include "ksound/os_file_system.h"

#include <cstddef>
#include <cstdint>

#include "os_files.h"

namespace ksound {
namespace host {
namespace {

// Turns a path into an open file or an identity token by asking the functions of os_files.h, and
// keeps the records around those calls. A resolve gets the file's volume and index, looks the pair
// up in a sorted array and returns the token stored there, adding one on first sight. A failed
// open or resolve goes to Report, which looks the path up in a second sorted array before a line
// is built and sent. Both arrays and the callback pair live in State behind one lock. When State
// cannot be made, files still open, but tokens are 0 and failures are said each time.
struct TokenEntry {
  FileIdentity identity;
  uintptr_t token;
};

// Orders by volume first and by index within a volume. Index numbers are unique only inside one
// volume, so both parts count.
bool Less(const TokenEntry& entry, const FileIdentity& identity) {
  if (entry.identity.volume != identity.volume) return entry.identity.volume < identity.volume;
  return entry.identity.index < identity.index;
}

// Compares 16-bit unit by unit, so names that differ in case are different paths. The loop stops
// at the first difference or at the end of entry; a prefix sorts first, as "a" before "ab",
// because its terminator 0 is below 'b'. These overloads must stay above SortedArray: for plain
// pointers, the template finds only functions declared before it.
bool Less(const KSoundPathChar* entry, const KSoundPathChar* path) {
  size_t i = 0;
  while (entry[i] != 0 && entry[i] == path[i]) ++i;
  return static_cast<uint16_t>(entry[i]) < static_cast<uint16_t>(path[i]);
}

bool Same(const TokenEntry& entry, const FileIdentity& identity) {
  return entry.identity.volume == identity.volume && entry.identity.index == identity.index;
}

bool Same(const KSoundPathChar* entry, const KSoundPathChar* path) {
  return !Less(entry, path) && !Less(path, entry);
}

// A sorted array in memory from AllocateMemory; the owner frees it.
template <typename Entry>
struct SortedArray {
  // Raw memory that is moved by ResizeMemory and filled by assignment, with no constructors or
  // destructors run. Entry must therefore be a plain copyable type, and what a pointer entry
  // points to is for the owner to free.
  Entry* entries;
  size_t count;
  size_t capacity;

  // Where key is, or would be inserted.
  template <typename Key>
  size_t Find(const Key& key) const {
    size_t low = 0;
    size_t high = count;
    // Halves the range while entries before low are less than key and entries from high on are
    // not. An empty array gives 0, and a key above the last entry gives count, which is no valid
    // entry.
    while (low < high) {
      const size_t middle = low + (high - low) / 2;
      if (Less(entries[middle], key)) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  }

  template <typename Key>
  bool Holds(size_t at, const Key& key) const {
    // at may equal count after Find, so the range test has to come before the entry is read.
    return at < count && Same(entries[at], key);
  }

  // False when there is no memory for it.
  bool InsertAt(size_t at, const Entry& entry) {
    if (count == capacity) {
      // Grows 16, 32, 64 and so on, so that repeated inserts seldom move the block.
      const size_t grown = capacity == 0 ? 16 : capacity * 2;
      void* memory = ResizeMemory(entries, grown * sizeof(Entry));
      // A failed resize leaves the old block in place, and entries still points to it, so the
      // array stays usable as it was.
      if (memory == nullptr) return false;
      entries = static_cast<Entry*>(memory);
      capacity = grown;
    }
    // Shifts from the end down, so that no entry is overwritten before it has been copied. at must
    // come from Find for the same key, with no insert in between, or the order that Find relies on
    // is lost.
    for (size_t i = count; i > at; --i) entries[i] = entries[i - 1];
    entries[at] = entry;
    ++count;
    return true;
  }
};

size_t Length(const char* text) {
  size_t size = 0;
  while (text[size] != 0) ++size;
  return size;
}

KSoundPathChar* CopyOf(const KSoundPathChar* path) {
  size_t length = 0;
  while (path[length] != 0) ++length;
  auto* copy = static_cast<KSoundPathChar*>(AllocateMemory((length + 1) * sizeof(KSoundPathChar)));
  if (copy == nullptr) return nullptr;
  // i <= length copies the terminator too.
  for (size_t i = 0; i <= length; ++i) copy[i] = path[i];
  return copy;
}

// The reason at the end of the line, in text of up to 20 bytes.
void DescribeFailure(const OpenFailure& failure, char* text) {
  const char* fixed = nullptr;
  switch (failure.reason) {
    case OpenFailure::kNoSuchFile:
      fixed = "no such file";
      break;
    case OpenFailure::kNotAFile:
      fixed = "not a file";
      break;
    case OpenFailure::kNoPermission:
      fixed = "no permission";
      break;
    case OpenFailure::kOther:
      break;
  }
  size_t at = 0;
  const char* prefix = fixed != nullptr ? fixed : "error ";
  while (*prefix != 0) text[at++] = *prefix++;
  if (fixed == nullptr) {
    // Ten digits hold the largest 32-bit code, 4294967295. With "error " and the terminator that
    // makes 17 bytes, within the caller's 24.
    char digits[10];
    size_t count = 0;
    uint32_t code = failure.code;
    // Digits come out lowest first and are then written backwards: 24 gives '4', '2' and prints as
    // "24". The do loop makes a code of 0 print "0".
    do {
      digits[count++] = static_cast<char>('0' + code % 10);
      code /= 10;
    } while (code != 0);
    while (count > 0) text[at++] = digits[--count];
  }
  text[at] = 0;
}

// "[Host]\tCan't open <path>: <reason>\n" in memory from AllocateMemory.
char* FailureLine(const KSoundPathChar* path, const OpenFailure& failure, size_t& size) {
  static const char kStart[] = "[Host]\tCan't open ";
  char reason[24];
  DescribeFailure(failure, reason);
  size_t pathSize = 0;
  char* utf8 = PathToUtf8(path, pathSize);
  if (utf8 == nullptr) return nullptr;
  const size_t startSize = sizeof kStart - 1;
  const size_t reasonSize = Length(reason);
  // For "a.wav" and "no such file" this is 18 + 5 + 2 + 12 + 1 = 38 bytes: start, path, ": ",
  // reason and newline. The terminator is not counted, so the allocation adds one.
  size = startSize + pathSize + 2 + reasonSize + 1;
  auto* line = static_cast<char*>(AllocateMemory(size + 1));
  if (line != nullptr) {
    char* at = line;
    for (size_t i = 0; i < startSize; ++i) *at++ = kStart[i];
    for (size_t i = 0; i < pathSize; ++i) *at++ = utf8[i];
    *at++ = ':';
    *at++ = ' ';
    for (size_t i = 0; i < reasonSize; ++i) *at++ = reason[i];
    *at++ = '\n';
    *at = 0;
  }
  FreeMemory(utf8);
  return line;
}

}  // namespace
}  // namespace host
}  // namespace ksound

namespace host = ksound::host;

// What the file system shares between threads. Once it is in use, lock guards the arrays and the
// callback pair.
struct OsFileSystem::State {
  // Allocated without the C++ runtime's operator new; null when out of memory.
  static void* operator new(size_t bytes) noexcept { return host::AllocateMemory(bytes); }
  static void operator delete(void* memory) { host::FreeMemory(memory); }

  State() : lock(host::CreateLock()) {}
  ~State() {
    // The reported paths are copies owned by this array, so they go before the array itself. Token
    // entries own nothing.
    for (size_t i = 0; i < reported.count; ++i) host::FreeMemory(reported.entries[i]);
    host::FreeMemory(reported.entries);
    host::FreeMemory(tokens.entries);
    if (lock != nullptr) host::DestroyLock(lock);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // The token of identity, given on first sight; 0 when out of memory.
  uintptr_t TokenOf(const host::FileIdentity& identity) {
    host::Acquire(lock);
    const size_t at = tokens.Find(identity);
    // Nothing is removed from the array, so count + 1 is a number not given before: with two files
    // known, the third gets 3 even if it sorts to the front. Lookup and insert share one hold of
    // the lock, so two threads cannot give one file two tokens.
    const bool known = tokens.Holds(at, identity) ||
                       tokens.InsertAt(at, {identity, static_cast<uintptr_t>(tokens.count + 1)});
    const uintptr_t token = known ? tokens.entries[at].token : 0;
    host::Release(lock);
    return token;
  }

  // Says path cannot be opened, unless this file system said it before
  // (always, when it has no state).
  static void Report(State* state, const KSoundPathChar* path, const host::OpenFailure& failure) {
    if (state == nullptr) {
      Say(path, failure, nullptr, nullptr);
    } else {
      state->ReportOnce(path, failure);
    }
  }

  void ReportOnce(const KSoundPathChar* path, const host::OpenFailure& failure) {
    host::Acquire(lock);
    const size_t at = reported.Find(path);
    bool first = false;
    if (!reported.Holds(at, path)) {
      // The caller owns path and may reuse its memory after the call, so the array keeps its own
      // copy.
      KSoundPathChar* copy = host::CopyOf(path);
      // Out of memory, it is said each time rather than never.
      first = true;
      if (copy != nullptr && !reported.InsertAt(at, copy)) host::FreeMemory(copy);
    }
    // Both are copied under the lock so that they belong together, and the line is sent after
    // Release. A callback may thus call back into this file system without waiting for a lock its
    // own thread holds.
    const KSoundLineCallback sendTo = callback;
    void* const sendUser = callbackUser;
    host::Release(lock);
    if (first) Say(path, failure, sendTo, sendUser);
  }

  static void Say(const KSoundPathChar* path, const host::OpenFailure& failure,
                  KSoundLineCallback sendTo, void* sendUser) {
    size_t size = 0;
    char* line = host::FailureLine(path, failure, size);
    if (line == nullptr) return;
    if (sendTo != nullptr) {
      // The text is freed as soon as the callback returns, so a callback that wants to keep it
      // must copy it.
      sendTo(line, sendUser);
    } else {
      host::WriteStandardOutput(line, size);
    }
    host::FreeMemory(line);
  }

  host::Lock* lock;
  host::SortedArray<host::TokenEntry> tokens = {nullptr, 0, 0};
  host::SortedArray<KSoundPathChar*> reported = {nullptr, 0, 0};
  KSoundLineCallback callback = nullptr;
  void* callbackUser = nullptr;
};

OsFileSystem::OsFileSystem() : state(new State()) {
  // A state without a lock is dropped here, so elsewhere a non-null state is enough to know that
  // the lock exists.
  if (state != nullptr && state->lock == nullptr) {
    delete state;
    state = nullptr;
  }
}

OsFileSystem::~OsFileSystem() { delete state; }

HostFile* KSOUND_STDCALL OsFileSystem::OpenHostFile(const KSoundPathChar* path) {
  // A null or empty path is answered at once, without a line.
  if (path == nullptr || path[0] == 0) return nullptr;
  host::OpenFailure failure;
  HostFile* file = host::OpenFile(path, failure);
  if (file == nullptr) State::Report(state, path, failure);
  return file;
}

uintptr_t KSOUND_STDCALL OsFileSystem::ResolveHostFile(const KSoundPathChar* path) {
  if (path == nullptr || path[0] == 0) return 0;
  host::FileIdentity identity;
  host::OpenFailure failure;
  if (!host::IdentifyFile(path, identity, failure)) {
    State::Report(state, path, failure);
    return 0;
  }
  return state != nullptr ? state->TokenOf(identity) : 0;
}

void OsFileSystem::SetLineCallback(KSoundLineCallback callback, void* user) {
  if (state == nullptr) return;
  host::Acquire(state->lock);
  // The pair changes under the lock, so no report can take the new callback with the old user. A
  // report that copied the old pair earlier may still use it after this returns.
  state->callback = callback;
  state->callbackUser = user;
  host::Release(state->lock);
}
