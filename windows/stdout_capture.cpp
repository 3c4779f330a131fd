/*
 * Redirects the stdout descriptor into a temporary file and reads that file back. The constructor
 * saves the old descriptor and switches over; Take and the destructor both go through Restore,
 * which is harmless when repeated.
 */
#include "stdout_capture.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>

StdoutCapture::StdoutCapture() {
  wchar_t directory[MAX_PATH];
  wchar_t name[MAX_PATH];
  if (GetTempPathW(MAX_PATH, directory) == 0 || GetTempFileNameW(directory, L"kso", 0, name) == 0)
    return;
  // GetTempFileNameW has already created the file, so path is set first and the destructor deletes
  // it even if a later step fails.
  path = name;
  std::fflush(stdout);
  savedDescriptor = _dup(_fileno(stdout));
  const int file = _wopen(name, _O_WRONLY | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (savedDescriptor < 0 || file < 0) {
    if (file >= 0) _close(file);
    return;
  }
  active = _dup2(file, _fileno(stdout)) == 0;
  _close(file);
}

StdoutCapture::~StdoutCapture() {
  Restore();
  if (!path.empty()) DeleteFileW(path.c_str());
}

void StdoutCapture::Restore() {
  // Text still buffered must reach the temporary file before the descriptor is switched back.
  std::fflush(stdout);
  if (active) _dup2(savedDescriptor, _fileno(stdout));
  active = false;
  if (savedDescriptor >= 0) _close(savedDescriptor);
  savedDescriptor = -1;
}

std::string StdoutCapture::Take() {
  const bool wasActive = active;
  Restore();
  std::string text;
  if (!wasActive) return text;
  FILE* file = _wfopen(path.c_str(), L"rb");
  if (file == nullptr) return text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    for (size_t i = 0; i < got; ++i)
      if (buffer[i] != '\r') text += buffer[i];
  }
  std::fclose(file);
  return text;
}
