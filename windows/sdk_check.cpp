// sdk-check: a program built against the unpacked Windows SDK, as a game is,
// once with MinGW and once for Microsoft's ABI, and run under Wine by
// scripts/check-windows-sdk.sh beside ksound.dll. It uses the SDK's
// OsFileSystem on files the script made in the working directory and the
// library's diagnostics, and prints one PASS or FAIL line per check; the exit
// status is the number of failures.
//
// It uses kernel32 only, without a C runtime, so that the MSVC-style build
// links on a machine without Microsoft's libraries (the few runtime functions
// the compiler asks for are below).
//
// The working directory holds "ten.bin" (the bytes "0123456789"),
// "other.bin", "m\u00fcsik.wav" and the folder "folder".
#include <windows.h>

#include <ksound/ksound.h>
#include <ksound/os_file_system.h>

namespace {

void Write(const char* text) {
  DWORD size = 0;
  while (text[size] != 0) ++size;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, size, &written, nullptr);
}

bool Same(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

int g_failures = 0;

void Expect(bool passed, const char* name) {
  Write(passed ? "PASS " : "FAIL ");
  Write(name);
  Write("\n");
  if (!passed) ++g_failures;
}

// The lines the file system sends to its callback, kept in one buffer.
struct Lines {
  char text[1024];
  int size = 0;
  int count = 0;
};

void KSOUND_CALLBACK Collect(const char* line, void* user) {
  auto* lines = static_cast<Lines*>(user);
  ++lines->count;
  while (*line != 0 && lines->size + 1 < static_cast<int>(sizeof lines->text))
    lines->text[lines->size++] = *line++;
  lines->text[lines->size] = 0;
}

void CheckReading(OsFileSystem& files) {
  HostFile* file = files.OpenHostFile(KSOUND_PATH("ten.bin"));
  Expect(file != nullptr, "a file in the working directory opens");
  if (file == nullptr) return;
  char bytes[16] = {};
  Expect(file->Read(bytes, 4) == 4 && bytes[0] == '0' && bytes[3] == '3', "Read gives its bytes");
  Expect(file->Tell() == 4, "Tell follows the reads");
  file->Seek(2, 1);
  Expect(file->Tell() == 6, "Seek from the current position");
  Expect(file->Read(bytes, 16) == 4 && bytes[0] == '6', "a short read at the end");
  Expect(file->Read(bytes, 16) == 0, "nothing read past the end");
  file->Seek(1, 0);
  Expect(file->Tell() == 1, "Seek from the start");
  Expect(file->Release() == 0, "the last Release closes the file");

  HostFile* named = files.OpenHostFile(L"m\u00fcsik.wav");
  Expect(named != nullptr, "a name outside ASCII opens");
  if (named != nullptr) named->Release();
}

void CheckTokens(OsFileSystem& files) {
  const uintptr_t ten = files.ResolveHostFile(KSOUND_PATH("ten.bin"));
  const uintptr_t other = files.ResolveHostFile(KSOUND_PATH("other.bin"));
  Expect(ten != 0 && other != 0 && ten != other, "two files give two tokens");
  Expect(files.ResolveHostFile(KSOUND_PATH("ten.bin")) == ten, "a token is stable");
  Expect(files.ResolveHostFile(L".\\folder\\..\\TEN.BIN") == ten,
         "another spelling of a file gives its token");
}

void CheckRefusals(OsFileSystem& files) {
  Lines lines;
  files.SetLineCallback(Collect, &lines);
  const wchar_t* paths[] = {L"missing.wav", L"folder", L"NUL"};
  for (const wchar_t* path : paths) {
    Expect(files.OpenHostFile(path) == nullptr, "what is no readable file does not open");
    Expect(files.ResolveHostFile(path) == 0, "what is no readable file gives token 0");
    files.ResolveHostFile(path);
  }
  Expect(lines.count == 3, "each path that cannot be opened is said once");
  Expect(Same(lines.text,
              "[Host]\tCan't open missing.wav: no such file\n"
              "[Host]\tCan't open folder: not a file\n"
              "[Host]\tCan't open NUL: not a file\n"),
         "the lines name the path and the reason");
  files.SetLineCallback(nullptr, nullptr);
  // The script finds this one on standard output.
  files.OpenHostFile(L"absent.mp3");
}

// The library's lines reach this program's callback, in its calling
// convention, and standard output once the callback is cleared.
void CheckDiagnostics() {
  ISound* sound = CreateSound();
  Expect(sound != nullptr, "CreateSound gives a sound system");
  if (sound == nullptr) return;
  IKSoundDiagnostics* diagnostics = nullptr;
  Expect(sound->QueryInterface(IID_IKSoundDiagnostics, reinterpret_cast<void**>(&diagnostics)) ==
                 S_OK &&
             diagnostics != nullptr,
         "QueryInterface(IID_IKSoundDiagnostics) succeeds");
  if (diagnostics != nullptr) {
    Lines lines;
    diagnostics->SetLineCallback(Collect, &lines);
    Expect(sound->Init(nullptr, nullptr) == 0, "Init without a window fails");
    Expect(lines.count == 1 && Same(lines.text, "[Sound]\tint args error.\n"),
           "the library's line reaches the callback");
    diagnostics->SetLineCallback(nullptr, nullptr);
    // The script finds this one on standard output.
    sound->Init(nullptr, nullptr);
    Expect(lines.count == 1, "a cleared callback is called no more");
    diagnostics->Release();
  }
  Expect(sound->Release() == 0, "the last Release frees the sound system");
}

}  // namespace

extern "C" int Start() {
  {
    OsFileSystem files;
    CheckReading(files);
    CheckTokens(files);
    CheckRefusals(files);
  }
  CheckDiagnostics();
  ExitProcess(static_cast<UINT>(g_failures));
  return g_failures;
}

#if defined(__MINGW32__)
int main() { return Start(); }
#else
// What Microsoft's compiler asks of its runtime for this program: the
// deleting destructor of OsFileSystem names operator delete.
void operator delete(void* memory) noexcept {
  if (memory != nullptr) HeapFree(GetProcessHeap(), 0, memory);
}
void operator delete(void* memory, size_t) noexcept { operator delete(memory); }
#endif
