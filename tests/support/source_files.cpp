/*
 * Reads a repository file whole, in binary mode so that no byte is translated.
 */
#include "support/source_files.h"

#include <fstream>
#include <iterator>

std::vector<uint8_t> SourceFileBytes(const std::string& relative) {
  std::ifstream in(std::string(KSOUND_SOURCE_DIR) + "/" + relative, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
