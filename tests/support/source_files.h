// Files of the repository that tests use as they are (the fuzz targets'
// seed files, such as real MP3 streams).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of the file at relative, a path from the repository's root;
// empty when it cannot be read.
std::vector<uint8_t> SourceFileBytes(const std::string& relative);
