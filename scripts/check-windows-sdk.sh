#!/usr/bin/env bash
# Packs the Windows SDK zip of a Windows build and uses it as game teams do,
# with each tool chain: MinGW through libksound.dll.a and libksound_host.a,
# and an MSVC-style tool chain (clang for the MSVC target, lld-link) through
# ksound.lib and ksound_host.lib, by hand and through the SDK's CMake
# package. Each game must import CreateSound from ksound.dll; the SDK check
# (windows/sdk_check.cpp), built each of those four ways, runs under Wine
# beside the SDK's ksound.dll; the SDK's example builds through the package.
#   bash scripts/check-windows-sdk.sh [BUILD_DIR]     (default build/mingw32)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build_dir=$(realpath "${1:-build/mingw32}")
scratch=$(mktemp -d)
wine_ready=0
cleanup() {
  # Ends the Wine processes of this prefix only, and its server.
  [ "$wine_ready" = 1 ] && WINEPREFIX=$scratch/prefix wineserver -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

bash scripts/install-packages.sh build wine

# The build's own tool chain (i686-w64-mingw32 or x86_64-w64-mingw32), so that
# a 32-bit and a 64-bit build are checked alike.
objdump=$(sed -n 's|^CMAKE_OBJDUMP:[A-Z]*=||p' "$build_dir/CMakeCache.txt")
triplet=$(basename "$objdump" -objdump)
cxx=$(command -v "$triplet-g++-posix" || command -v "$triplet-g++")
msvc_target=${triplet%%-*}-pc-windows-msvc
case "$triplet" in
  i686-*) dlltool_machine=i386 wine_arch=win32 ;;
  *) dlltool_machine=i386:x86-64 wine_arch=win64 ;;
esac

(cd "$build_dir" && cpack -G ZIP -B "$scratch/packages" >/dev/null)
zip_file=$(ls "$scratch"/packages/ksound-*-win*.zip)
echo "packed $(basename "$zip_file")"
(cd "$scratch" && cmake -E tar xf "$zip_file")
sdk=$(ls -d "$scratch"/ksound-*-win*/)
for file in bin/ksound.dll lib/libksound.dll.a lib/ksound.lib lib/libksound_host.a \
  lib/ksound_host.lib lib/cmake/ksound/ksoundConfig.cmake include/ksound/ksound.h \
  include/ksound/sound.h include/ksound/music_control.h include/ksound/diagnostics.h \
  include/ksound/os_file_system.h examples/CMakeLists.txt examples/play_effect.cpp; do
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
mingw_flags=(-std=c++17 -Wall -Wextra -Werror -DUNICODE -I"$sdk/include")
"$cxx" "${mingw_flags[@]}" "$scratch/game.cpp" -L"$sdk/lib" -lksound -o "$scratch/game-mingw.exe"
[ "$(imported_from "$scratch/game-mingw.exe")" = ksound.dll ] ||
  fail "the MinGW program does not import CreateSound from ksound.dll"
"$cxx" "${mingw_flags[@]}" windows/sdk_check.cpp -L"$sdk/lib" -lksound_host -lksound -static \
  -o "$scratch/sdk-check-mingw.exe"

# MSVC-style: objects of the MSVC target, linked by lld-link, which reads
# import libraries as Microsoft's linker does. There is no Microsoft SDK
# here: the programs use kernel32 only, declared by host/msvc-headers/, with
# an import library made below.
cat >"$scratch/game-msvc.c" <<'C'
void* CreateSound(void);
int Start(void) { return CreateSound() != 0; }
C
clang --target="$msvc_target" -c "$scratch/game-msvc.c" -o "$scratch/game-msvc.obj"
lld-link /nologo /entry:Start /subsystem:console /nodefaultlib \
  /out:"$scratch/game-msvc.exe" "$scratch/game-msvc.obj" "$sdk/lib/ksound.lib"
[ "$(imported_from "$scratch/game-msvc.exe")" = ksound.dll ] ||
  fail "the MSVC-style program does not import CreateSound from ksound.dll"

msvc_flags=(--target="$msvc_target" -std=c++17 -O2 -fno-exceptions -fno-rtti -Wall -Wextra -Werror
  -DUNICODE -isystem "$source_dir/host/msvc-headers")
clang++ "${msvc_flags[@]}" -I"$sdk/include" -c windows/sdk_check.cpp -o "$scratch/sdk-check.obj"
# kernel32.lib with what the check and ksound_host.lib import: each name as
# MinGW's own kernel32 import library spells it, so that a declaration of
# host/msvc-headers/ that disagrees with the system's (another argument size
# in a 32-bit name) is found here.
mingw_kernel32=$("$cxx" -print-file-name=libkernel32.a)
"$triplet-nm" "$mingw_kernel32" 2>/dev/null | awk '$2 == "I" {print $3}' | sort -u >"$scratch/kernel32-names"
llvm-nm "$scratch/sdk-check.obj" "$sdk/lib/ksound_host.lib" 2>/dev/null |
  awk '$1 == "U" && $2 ~ /^__imp_/ {print $2}' | sort -u >"$scratch/imported"
{
  echo "LIBRARY kernel32.dll"
  echo "EXPORTS"
  while read -r name; do
    grep -qxF "$name" "$scratch/kernel32-names" ||
      fail "$name is not in MinGW's kernel32: host/msvc-headers/windows.h declares it otherwise"
    [ "$dlltool_machine" = i386 ] && echo "${name#__imp__}" || echo "${name#__imp_}"
  done <"$scratch/imported"
} >"$scratch/kernel32.def"
llvm-dlltool -m "$dlltool_machine" -k -d "$scratch/kernel32.def" -l "$scratch/kernel32.lib"
lld-link /nologo /entry:Start /subsystem:console /nodefaultlib /out:"$scratch/sdk-check-msvc.exe" \
  "$scratch/sdk-check.obj" "$sdk/lib/ksound_host.lib" "$sdk/lib/ksound.lib" "$scratch/kernel32.lib"

# The SDK's CMake package, as each tool chain's game uses it: MinGW with the
# build's own tool chain file, and clang for the MSVC target linking with
# lld-link (which, like Microsoft's linker, asks for /SAFESEH objects in a
# 32-bit program), where the package must hand over ksound.lib and
# ksound_host.lib.
mkdir -p "$scratch/cmake-game"
cat >"$scratch/cmake-game/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.16)
project(game CXX)
find_package(ksound 1.0 CONFIG REQUIRED)
add_executable(game game.cpp)
target_link_libraries(game PRIVATE ksound::ksound)
add_executable(sdk-check ${SDK_CHECK})
target_compile_definitions(sdk-check PRIVATE UNICODE)
target_link_libraries(sdk-check PRIVATE ksound::host)
if(MSVC_STYLE)
  set(_no_runtime -fuse-ld=lld -nostdlib -Wl,/nodefaultlib,/entry:Start,/subsystem:console)
  target_link_options(game PRIVATE ${_no_runtime})
  target_link_options(sdk-check PRIVATE ${_no_runtime})
  target_link_libraries(sdk-check PRIVATE ${KERNEL32_LIB})
else()
  target_link_options(sdk-check PRIVATE -static)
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
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions -fno-rtti -isystem $source_dir/host/msvc-headers")
# No Windows SDK here: the compiler checks compile without linking, and the
# programs link against nothing but ksound and kernel32.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")
CMAKE
mingw_toolchain=$(sed -n 's|^CMAKE_TOOLCHAIN_FILE:[A-Z]*=||p' "$build_dir/CMakeCache.txt")
for style in mingw msvc; do
  if [ "$style" = mingw ]; then
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain")
  else
    toolchain=(-DCMAKE_TOOLCHAIN_FILE="$scratch/msvc-style.cmake" -DMSVC_STYLE=ON
      -DKERNEL32_LIB="$scratch/kernel32.lib")
  fi
  cmake -S "$scratch/cmake-game" -B "$scratch/cmake-game/$style" -G Ninja "${toolchain[@]}" \
    -DSDK_CHECK="$source_dir/windows/sdk_check.cpp" \
    -DCMAKE_PREFIX_PATH="$sdk" -DCMAKE_BUILD_TYPE=Release >/dev/null ||
    fail "find_package(ksound) of the SDK fails with the $style tool chain"
  cmake --build "$scratch/cmake-game/$style" >"$scratch/cmake-game/$style.log" 2>&1 || {
    cat "$scratch/cmake-game/$style.log"
    fail "a CMake game does not link the SDK with the $style tool chain"
  }
  [ "$(imported_from "$scratch/cmake-game/$style/game.exe")" = ksound.dll ] ||
    fail "the $style CMake game does not import CreateSound from ksound.dll"
done

# The SDK's own example, through the package, with MinGW.
cmake -S "$sdk/examples" -B "$scratch/example" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$mingw_toolchain" \
  -DCMAKE_PREFIX_PATH="$sdk" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$scratch/example" >"$scratch/example.log" 2>&1 || {
  cat "$scratch/example.log"
  fail "the SDK's example does not build through its CMake package"
}

# Each build of the check under Wine, in a folder of the files it reads,
# beside the SDK's DLL.
run=$scratch/run
mkdir -p "$run/folder"
printf '0123456789' >"$run/ten.bin"
printf 'x' >"$run/other.bin"
printf 'RIFF' >"$run/müsik.wav"
cp "$sdk/bin/ksound.dll" "$run/"
export WINEPREFIX=$scratch/prefix WINEARCH=$wine_arch WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
wine_ready=1
wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a $wine_arch prefix"
for program in "$scratch/sdk-check-mingw.exe" "$scratch/sdk-check-msvc.exe" \
  "$scratch/cmake-game/mingw/sdk-check.exe" "$scratch/cmake-game/msvc/sdk-check.exe"; do
  name=${program#"$scratch"/}
  cp "$program" "$run/sdk-check.exe"
  status=0
  (cd "$run" && wine sdk-check.exe >"$scratch/check.log" 2>"$scratch/check-errors.log") || status=$?
  tr -d '\r' <"$scratch/check.log" >"$scratch/check.txt"
  if [ "$status" -ne 0 ] || ! grep -q '^PASS ' "$scratch/check.txt" || grep -q '^FAIL ' "$scratch/check.txt"; then
    cat "$scratch/check.txt" "$scratch/check-errors.log"
    fail "$name exited with $status under Wine"
  fi
  grep -qxF "[Host]	Can't open absent.mp3: no such file" "$scratch/check.txt" || {
    cat "$scratch/check.txt"
    fail "$name: OsFileSystem did not say a missing file on standard output"
  }
  grep -qxF "[Sound]	int args error." "$scratch/check.txt" || {
    cat "$scratch/check.txt"
    fail "$name: the library's line did not return to standard output"
  }
  echo "$name: $(grep -c '^PASS ' "$scratch/check.txt") checks passed under Wine"
done

echo "the Windows SDK links with MinGW and with an MSVC-style linker, also through its CMake package, and its file system runs under Wine"
