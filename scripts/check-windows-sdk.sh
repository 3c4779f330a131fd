#!/usr/bin/env bash
# Packs the Windows SDK zip of a Windows build and links a program against
# each of its import libraries as a game would: with MinGW through
# libksound.dll.a and the headers, and with an MSVC-style tool chain (clang
# for the MSVC target, lld-link) through ksound.lib. Each program must import
# CreateSound from ksound.dll.
#   bash scripts/check-windows-sdk.sh [BUILD_DIR]     (default build/mingw32)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build_dir=$(realpath "${1:-build/mingw32}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# The build's own tool chain (i686-w64-mingw32 or x86_64-w64-mingw32), so that
# a 32-bit and a 64-bit build are checked alike.
objdump=$(sed -n 's|^CMAKE_OBJDUMP:[A-Z]*=||p' "$build_dir/CMakeCache.txt")
triplet=$(basename "$objdump" -objdump)
cxx=$(command -v "$triplet-g++-posix" || command -v "$triplet-g++")
msvc_target=${triplet%%-*}-pc-windows-msvc

(cd "$build_dir" && cpack -G ZIP -B "$scratch/packages" >/dev/null)
zip_file=$(ls "$scratch"/packages/ksound-*-win*.zip)
echo "packed $(basename "$zip_file")"
(cd "$scratch" && cmake -E tar xf "$zip_file")
sdk=$(ls -d "$scratch"/ksound-*-win*/)
for file in bin/ksound.dll lib/libksound.dll.a lib/ksound.lib lib/cmake/ksound/ksoundConfig.cmake \
  include/ksound/ksound.h include/ksound/sound.h include/ksound/music_control.h; do
  [ -f "$sdk/$file" ] || fail "the SDK lacks $file"
done
bash scripts/check-dll-exports.sh "$sdk/bin/ksound.dll" >/dev/null

# Names the DLL a program imports CreateSound from, or nothing.
imported_from() {
  "$objdump" -p "$1" |
    awk '/DLL Name:/{dll=$3} /CreateSound/{print dll; exit}'
}

# MinGW, with the installed headers in the order a game may use.
cat >"$scratch/game.cpp" <<'CPP'
#include <windows.h>
#include <ksound/ksound.h>

int main() {
  ISound* sound = CreateSound();
  if (sound == nullptr) return 1;
  sound->PlaySound(L"door.wav", 0, 0, 0);
  return static_cast<int>(sound->Release());
}
CPP
"$cxx" -std=c++17 -Wall -Wextra -Werror -DUNICODE -I"$sdk/include" \
  "$scratch/game.cpp" -L"$sdk/lib" -lksound -o "$scratch/game-mingw.exe"
[ "$(imported_from "$scratch/game-mingw.exe")" = ksound.dll ] ||
  fail "the MinGW program does not import CreateSound from ksound.dll"

# MSVC-style: an object of the MSVC target, linked by lld-link, which reads
# import libraries as Microsoft's linker does.
cat >"$scratch/game-msvc.c" <<'C'
void* CreateSound(void);
int Start(void) { return CreateSound() != 0; }
C
clang --target="$msvc_target" -c "$scratch/game-msvc.c" -o "$scratch/game-msvc.obj"
lld-link /nologo /entry:Start /subsystem:console /nodefaultlib \
  /out:"$scratch/game-msvc.exe" "$scratch/game-msvc.obj" "$sdk/lib/ksound.lib"
[ "$(imported_from "$scratch/game-msvc.exe")" = ksound.dll ] ||
  fail "the MSVC-style program does not import CreateSound from ksound.dll"

echo "the Windows SDK links with MinGW and with an MSVC-style linker"
