# The decoder benchmarks' arguments: [BUILD_DIR [FILE.mp3 ...]], by default
# build/release and the music streams of its bench/corpus. Sourced by the
# scripts of bench/ from the repository root; sets build, files and decode.
build=${1:-build/release}
[ $# -gt 0 ] && shift
files=("$@")
[ ${#files[@]} -eq 0 ] && files=("$build"/bench/corpus/music-*.mp3)
decode=$build/tools/ksound-decode
