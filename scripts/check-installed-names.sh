#!/usr/bin/env bash
# The names an installed ksound puts into a game's program, checked on an
# install prefix (scripts/check-install.sh makes one):
#   - lib/libksound.so exports CreateSound and the four KSoundPortable* hooks,
#     nothing else;
#   - every installed static library (lib/*.a) defines, outside the
#     project's namespaces (ksound, ksound_portable), only names its
#     installed headers declare; the standard library's instantiations are
#     weak and merge with a game's own;
#   - a game that defines the library's old global helper names itself
#     (Utf8ToUtf16, LogText, ...) links the static host helper and the
#     library, and each side runs its own.
#   bash scripts/check-installed-names.sh PREFIX
set -euo pipefail
prefix=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAILED: $*" >&2
  failures=$((failures + 1))
}

echo "== exports of libksound.so"
exports=$(nm -D --defined-only "$prefix/lib/libksound.so" | awk '{print $NF}' | sort | tr '\n' ' ')
echo "$exports"
[ "$exports" = "CreateSound KSoundPortableAdvance KSoundPortablePull KSoundPortablePullRate KSoundPortableSetWindowMinimised " ] ||
  fail "libksound.so must export exactly CreateSound and the KSoundPortable* hooks"

# The identifiers the installed headers declare at any level: a public name
# is one of them (a class, its members, a function of the host helper).
# Comments are left out, so that a word of prose is no name.
find "$prefix/include/ksound" -type f -exec cat {} + | sed -e 's://.*$::' |
  grep -oE '\b[A-Za-z_][A-Za-z0-9_]*\b' | sort -u >"$scratch/public"

# The outermost scope of a demangled name: of "void std::f<int>(int)" std,
# of "ksound::WavFile::Open(char16_t const*)" ksound, of "LogText(char
# const*)" LogText. A return type before the name (outside any <...> and
# before the parameter list) is passed over.
outer_name() {
  awk '/^operator/ { print "operator"; next }
  {
    depth = 0; start = 1
    for (i = 1; i <= length($0); ++i) {
      c = substr($0, i, 1)
      if (c == "<") ++depth
      else if (c == ">") --depth
      else if (c == "(" && depth == 0) break
      else if (c == " " && depth == 0) start = i + 1
    }
    name = substr($0, start)
    match(name, /^[A-Za-z_][A-Za-z0-9_]*/)
    print substr(name, RSTART, RLENGTH)
  }' <<<"$1"
}

# Prints each name ARCHIVE defines that is neither the project's nor public.
foreign_names() {
  local archive=$1 entry kind name outer
  # Global definitions, demangled; the outermost name of each (the class of
  # a member, the class of a vtable or typeinfo, the namespace).
  nm -C --defined-only "$archive" 2>/dev/null | awk 'NF >= 3 && $2 ~ /^[A-Z]$|^u$/' |
    cut -d' ' -f2- | sort -u |
    while IFS= read -r entry; do
      kind=${entry%% *}
      name=${entry#* }
      name=${name#typeinfo name for }
      name=${name#typeinfo for }
      name=${name#vtable for }
      name=${name#VTT for }
      name=${name#guard variable for }
      outer=$(outer_name "$name")
      case "$outer" in
        ksound | ksound_portable) continue ;;
        # Instantiations of the standard library's templates: weak, shared
        # with the game's by the linker, never a clash.
        std | __gnu_cxx) [[ "$kind" =~ ^[VWu]$ ]] && continue ;;
        # The C++ runtime's personality reference of every object with
        # exceptions.
        DW) [[ "$name" == DW.ref.__gxx_personality_v0 ]] && continue ;;
      esac
      grep -qxF "$outer" "$scratch/public" || echo "$name ($kind)"
    done
}

for archive in "$prefix"/lib/*.a; do
  echo "== names defined by ${archive#"$prefix"/}"
  foreign_names "$archive" >"$scratch/foreign"
  while IFS= read -r name; do
    fail "${archive##*/} defines $name, which is neither the project's nor public"
  done <"$scratch/foreign"
done

# The check must be able to fail: an archive with a helper of the old kind
# beside one in the namespace and a public one.
printf '%s\n' '#include <string>' 'std::string Utf16ToUtf8(const char16_t*) { return ""; }' \
  'namespace ksound { std::string Utf16ToUtf8(const char16_t*) { return ""; } }' \
  'std::string KSoundToUtf8(const char16_t*) { return ""; }' >"$scratch/planted.cpp"
c++ -std=c++17 -c "$scratch/planted.cpp" -o "$scratch/planted.o"
ar rcs "$scratch/libplanted.a" "$scratch/planted.o"
planted=$(foreign_names "$scratch/libplanted.a" | sed 's/\[abi:cxx11\]//')
[ "$planted" = "Utf16ToUtf8(char16_t const*) (T)" ] ||
  fail "the check of an archive's names reports '$planted' for one planted global helper"

echo "== a game with the old global names of its own"
cat >"$scratch/game.cpp" <<'CPP'
// The game's own helpers, by the names the library's helpers once had
// globally: they must neither clash with the library at link time nor be
// what the library calls.
#include <ksound/ksound.h>
#include <ksound/os_file_system.h>

#include <cstdio>
#include <fstream>
#include <string>

std::string Utf16ToUtf8(const KSoundPathChar*) { return "game's own Utf16ToUtf8"; }
std::basic_string<KSoundPathChar> Utf8ToUtf16(const std::string&) { return u"game's own"; }
size_t Utf16Length(const KSoundPathChar*) { return 12345; }
void LogText(const char*) {}
void LogWithPath(const char*, const KSoundPathChar*) {}
void LogWithCode(const char*, unsigned) {}
HostFileSystem* CurrentHostFileSystem() { return nullptr; }
void* CurrentDirectSound() { return nullptr; }
int FindFreeVoice(void*) { return -7; }

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  // A name that only a UTF-8 to UTF-16 conversion of the library's own
  // finds again.
  const std::string name = std::string(argv[1]) + "/n\xC3\xA4me.wav";
  std::ofstream(name) << "RIFF";
  OsFileSystem files;
  const KSoundString path = KSoundToUtf16(name);
  if (files.ResolveHostFile(path.c_str()) == 0) return std::puts("the library's helper is gone"), 1;
  if (KSoundToUtf8(path.c_str()) != name) return std::puts("the conversions are the game's"), 1;
  if (Utf16ToUtf8(path.c_str()) != "game's own Utf16ToUtf8" || Utf16Length(u"a") != 12345)
    return std::puts("the game's helpers are the library's"), 1;
  ISound* sound = CreateSound();
  if (sound == nullptr) return std::puts("no sound system"), 1;
  sound->Release();
  std::puts("the game's names and the library's live side by side");
  return 0;
}
CPP
if ! c++ -std=c++17 -Wall -Wextra -Werror "$scratch/game.cpp" -I"$prefix/include" \
       "$prefix/lib/libksound_host.a" -L"$prefix/lib" -lksound -Wl,-rpath,"$prefix/lib" \
       -o "$scratch/game" 2>"$scratch/link.log"; then
  cat "$scratch/link.log"
  fail "a game with the old global names does not link against the installed library"
elif ! KSOUND_OUTPUT=null "$scratch/game" "$scratch"; then
  fail "the game's names and the library's got mixed up"
fi

if ((failures > 0)); then
  echo "names: $failures problem(s)"
  exit 1
fi
echo "names: the installed libraries keep theirs to the project's namespaces and the public ones"
