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

# The SDK's CMake package, as each tool chain's game uses it: MinGW with the
# build's own tool chain file, and clang for the MSVC target linking with
# lld-link (which, like Microsoft's linker, asks for /SAFESEH objects in a
# 32-bit program), where the package must hand over ksound.lib.
mkdir -p "$scratch/cmake-game"
cat >"$scratch/cmake-game/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(game CXX)
find_package(ksound 1.0 CONFIG REQUIRED)
add_executable(game game.cpp)
target_link_libraries(game PRIVATE ksound::ksound)
if(MSVC_STYLE)
  target_link_options(game PRIVATE -fuse-ld=lld -nostdlib -Wl,/nodefaultlib,/entry:Start,/subsystem:console)
endif()
CMAKE
cat >"$scratch/cmake-game/game.cpp" <<'CPP'
extern "C" void* CreateSound();
extern "C" int Start() { return CreateSound() != nullptr; }
int main() { return Start(); }
CPP
cat >"$scratch/msvc-style.cmake" <<CMAKE
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET $msvc_target)
# No Windows SDK here: the compiler checks compile without linking, and the
# program links against nothing but ksound.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")
CMAKE
mingw_toolchain=$(sed -n 's|^CMAKE_TOOLCHAIN_FILE:[A-Z]*=||p' "$build_dir/CMakeCache.txt")
for style in mingw msvc; do
  if [ "$style" = mingw ]; then
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain")
  else
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$scratch/msvc-style.cmake" -DMSVC_STYLE=ON)
  fi
  cmake -S "$scratch/cmake-game" -B "$scratch/cmake-game/$style" -G Ninja "${toolchain[@]}" \
    -DCMAKE_PREFIX_PATH="$sdk" -DCMAKE_BUILD_TYPE=Release >/dev/null ||
    fail "find_package(ksound) of the SDK fails with the $style tool chain"
  cmake --build "$scratch/cmake-game/$style" >"$scratch/cmake-game/$style.log" 2>&1 || {
    cat "$scratch/cmake-game/$style.log"
    fail "a CMake game does not link the SDK with the $style tool chain"
  }
  [ "$(imported_from "$scratch/cmake-game/$style/game.exe")" = ksound.dll ] ||
    fail "the $style CMake game does not import CreateSound from ksound.dll"
done

echo "the Windows SDK links with MinGW and with an MSVC-style linker, also through its CMake package"
