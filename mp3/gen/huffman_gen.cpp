// Writes mp3/huffman_tables.cpp: the lookup tables of the Layer III Huffman
// codes. Usage: ksound_huffman_gen [output file]; without an argument the
// source goes to standard output.
#include <cstdio>
#include <string>

#include "mp3/gen/huffman_table_builder.h"

int main(int argc, char** argv) {
  const std::string source = ksound::huffman_gen::GenerateSource();
  FILE* out = argc > 1 ? std::fopen(argv[1], "wb") : stdout;
  if (out == nullptr) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  const bool ok = std::fwrite(source.data(), 1, source.size(), out) == source.size();
  if (argc > 1 && std::fclose(out) != 0) return 1;
  return ok ? 0 : 1;
}
