#!/usr/bin/env bash
# Uses the library as a game programmer does: installs a built tree into a
# scratch prefix, checks the names its libraries export
# (check-installed-names.sh), builds the examples against it through
# find_package and through pkg-config, runs them silently
# (KSOUND_OUTPUT=null), and does the same with the contents of the Debian
# package.
#   bash scripts/check-install.sh [BUILD_DIR]     (default build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build_dir=$(realpath "${1:-build/release}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export KSOUND_OUTPUT=null

fail() {
  echo "FAILED: $*" >&2
  exit 1
}

# Runs an example; it must succeed without a library diagnostic (the
# prefixed ones, the controller's without a line end, and the unprefixed).
diagnostics='^\[Sound\]|\[Music\] |^(DirectSoundCreate8|SetCooperativeLevel) failed|Mp3Music bad sync'
run_example() {
  local log="$scratch/run.log" status=0
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log"
    fail "$* exited with $status"
  fi
  if grep -qE "$diagnostics" "$log"; then
    cat "$log"
    fail "$* printed a library failure"
  fi
  cat "$log"
}

# Runs the three examples built in $1 on the media in $scratch; the zone
# example must report both tracks playing.
run_examples() {
  local bin="$1" seconds="$2"
  run_example "$bin/play_effects" "$scratch/effect.wav"
  run_example "$bin/stream_music" "$scratch/calm.mp3" "$seconds"
  run_example "$bin/zone_music" "$scratch/calm.mp3" "$scratch/tense.mp3" $((seconds * 2))
  for track in calm tense; do
    grep -q "State -> Playing MusicFile -> $scratch/$track.mp3" "$scratch/run.log" ||
      fail "the zone example never reported $track.mp3 playing"
  done
}

echo "== media"
sox -q -n -r 22050 -c 1 -b 16 "$scratch/effect.wav" synth 0.4 sine 880 fade q 0.01 0.4 0.1
for track in calm:220 tense:330; do
  sox -q -n -r 44100 -c 2 -b 16 "$scratch/${track%%:*}.wav" synth 3 sine "${track##*:}" gain -n -9
  lame --silent -t -b 128 "$scratch/${track%%:*}.wav" "$scratch/${track%%:*}.mp3"
done

echo "== install into a scratch prefix"
prefix="$scratch/prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
soname=$(readelf -d "$prefix/lib/libksound.so" | sed -n 's/.*SONAME.*\[\(.*\)\]/\1/p')
[ "$soname" = libksound.so.1 ] || fail "SONAME is '$soname', not libksound.so.1"
# What the installed libraries export, and a game with names of its own.
bash "$source_dir/scripts/check-installed-names.sh" "$prefix"
# Every header stands alone and keeps to C++11, the oldest standard the
# package asks of a game.
for header in ksound.h sound.h music_control.h host_file.h com.h portable.h os_file_system.h; do
  [ -f "$prefix/include/ksound/$header" ] || fail "include/ksound/$header is not installed"
  echo "#include <ksound/$header>" |
    c++ -std=c++11 -Wall -Wextra -Werror -pedantic -I"$prefix/include" -fsyntax-only -x c++ - ||
    fail "ksound/$header does not compile on its own"
done

echo "== examples through find_package"
cmake -S "$source_dir/examples" -B "$scratch/cmake-examples" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" >/dev/null
cmake --build "$scratch/cmake-examples" >/dev/null
run_examples "$scratch/cmake-examples" 3

echo "== a later major version is refused"
mkdir -p "$scratch/wants-2"
printf 'cmake_minimum_required(VERSION 3.16)\nproject(wants_2 CXX)\nfind_package(ksound 2 CONFIG REQUIRED)\n' \
  >"$scratch/wants-2/CMakeLists.txt"
if cmake -S "$scratch/wants-2" -B "$scratch/wants-2/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null 2>&1; then
  fail "find_package(ksound 2) accepted version 1"
fi

echo "== examples through pkg-config"
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[ "$(pkg-config --modversion ksound)" = "$(pkg-config --modversion ksound-host)" ] ||
  fail "ksound.pc and ksound-host.pc disagree on the version"
mkdir -p "$scratch/pc-examples"
for example in play_effects stream_music zone_music; do
  # shellcheck disable=SC2046
  c++ -std=c++17 -Wall -Wextra -Werror "$source_dir/examples/$example.cpp" \
    $(pkg-config --cflags --libs ksound-host) -Wl,-rpath,"$prefix/lib" \
    -o "$scratch/pc-examples/$example"
done
run_examples "$scratch/pc-examples" 2

echo "== the source tree inside a game's build (add_subdirectory)"
# Only what the game links is configured and built: no tests, tools or
# benchmarks. The examples stand in for the game.
mkdir -p "$scratch/game"
cat >"$scratch/game/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(game CXX)
add_subdirectory("$source_dir" ksound)
add_subdirectory("$source_dir/examples" examples)
CMAKE
cmake -S "$scratch/game" -B "$scratch/game/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
if cmake --build "$scratch/game/build" --target help | grep -E '_tests|bench_|ksound-(play|decode|asset)'; then
  fail "a game's build configures the tests, benchmarks or tools"
fi
# A warning in ksound's code must not stop the game's build. (grep reads
# every line: with -q it would stop early, and pipefail would take ninja's
# broken pipe for "not found".)
if ninja -C "$scratch/game/build" -t commands | grep -- '-Werror' >/dev/null; then
  fail "a game's build compiles ksound with -Werror"
fi
cmake --build "$scratch/game/build" -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))" >/dev/null
run_example "$scratch/game/build/examples/play_effects" "$scratch/effect.wav"

echo "== the Debian packages"
# Debian's split: the library, what a game builds against, and the tools
# (with libsndfile, which only they need).
(cd "$build_dir" && cpack -G DEB -B "$scratch/packages" >/dev/null)
version=$(pkg-config --modversion ksound)
declare -A deb
for package in libksound1 libksound-dev ksound-tools; do
  deb[$package]=$(ls "$scratch"/packages/"${package}"_"$version"_*.deb 2>/dev/null) ||
    fail "cpack made no $package package"
  dpkg-deb -f "${deb[$package]}" Package Version Depends
  dpkg-deb -c "${deb[$package]}" | awk '{print $6}' >"$scratch/$package.contents"
done
# What each package must hold, and what it must leave to the others.
holds() {
  grep -qxF "$2" "$scratch/$1.contents" || fail "$1 lacks $2"
}
lacks() {
  if grep -E "$2" "$scratch/$1.contents"; then fail "$1 holds what belongs elsewhere"; fi
}
holds libksound1 ./usr/lib/libksound.so.1
holds libksound1 ./usr/lib/libksound.so.1.0.0
lacks libksound1 '^\./usr/(include|bin)/|\.a$|libksound\.so$'
for file in ./usr/lib/libksound.so ./usr/lib/libksound_host.a ./usr/include/ksound/ksound.h \
  ./usr/include/ksound/os_file_system.h ./usr/lib/cmake/ksound/ksoundConfig.cmake \
  ./usr/lib/pkgconfig/ksound.pc ./usr/lib/pkgconfig/ksound-host.pc; do
  holds libksound-dev "$file"
done
lacks libksound-dev '^\./usr/bin/|libksound\.so\.'
# ksound-asset is built only where libsndfile is found.
tools=(ksound-play ksound-decode)
[ -e "$build_dir/tools/ksound-asset/ksound-asset" ] && tools+=(ksound-asset)
for tool in "${tools[@]}"; do
  holds ksound-tools "./usr/bin/$tool"
done
lacks ksound-tools '^\./usr/(include|lib)/'
depends_of() { dpkg-deb -f "${deb[$1]}" Depends; }
for package in libksound1 libksound-dev; do
  if depends_of "$package" | grep -q libsndfile; then
    fail "$package depends on libsndfile, which only the tools need"
  fi
done
depends_of libksound-dev | grep -qF "libksound1 (= $version)" || fail "libksound-dev does not need its library"
depends_of ksound-tools | grep -qF "libksound1 (= $version)" || fail "ksound-tools does not need the library"
if [[ " ${tools[*]} " == *" ksound-asset "* ]]; then
  depends_of ksound-tools | grep -q libsndfile1 || fail "ksound-tools does not depend on libsndfile1"
fi

# A game needs the development package and the library it brings, not the
# tools.
for package in libksound1 libksound-dev; do
  dpkg-deb -x "${deb[$package]}" "$scratch/deb-root"
done
cmake -S "$source_dir/examples" -B "$scratch/deb-examples" -G Ninja \
  -DCMAKE_PREFIX_PATH="$scratch/deb-root/usr" >/dev/null
cmake --build "$scratch/deb-examples" >/dev/null
run_example "$scratch/deb-examples/play_effects" "$scratch/effect.wav"

# On a machine of its own (CI sets KSOUND_CHECK_DEB_INSTALL=1), the packages
# are installed as a user installs them, used from /usr and removed again:
# first the development package with the library it needs, not the tools.
if [ "${KSOUND_CHECK_DEB_INSTALL:-0}" = 1 ]; then
  echo "== apt-get install of the Debian packages"
  for package in ksound libksound1 libksound-dev ksound-tools; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed"; then
      fail "a $package package is installed already; not replacing it"
    fi
  done
  trap 'apt-get purge -y -q ksound-tools libksound-dev libksound1 >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
  # apt-get finds libksound1 in the folder given, as it would in an archive.
  apt-get install -y -q "${deb[libksound-dev]}" "${deb[libksound1]}" >/dev/null
  if dpkg-query -W -f='${Status}' ksound-tools 2>/dev/null | grep -q "ok installed"; then
    fail "installing libksound-dev brought the tools along"
  fi
  unset PKG_CONFIG_PATH
  cmake -S "$source_dir/examples" -B "$scratch/system-examples" -G Ninja >/dev/null
  cmake --build "$scratch/system-examples" >/dev/null
  run_example "$scratch/system-examples/play_effects" "$scratch/effect.wav"
  # shellcheck disable=SC2046
  c++ -std=c++17 "$source_dir/examples/stream_music.cpp" $(pkg-config --cflags --libs ksound-host) \
    -o "$scratch/system-stream-music"
  run_example "$scratch/system-stream-music" "$scratch/calm.mp3" 2
  apt-get install -y -q "${deb[ksound-tools]}" >/dev/null
  run_example ksound-play --out "$scratch/render.wav" "$scratch/calm.mp3" "$scratch/effect.wav"
  apt-get purge -y -q ksound-tools libksound-dev libksound1 >/dev/null
  [ ! -e /usr/lib/libksound.so.1 ] || fail "apt-get purge left libksound.so.1 behind"
fi

echo "the installed library, its packages and the examples work"
