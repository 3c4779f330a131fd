// The words ksound-asset's reports put numbers in.
#pragma once

#include <cstdint>
#include <string>

namespace ksound_asset {

// "2.06 s".
std::string SecondsText(double seconds);
// "1 byte", "5 bytes": count and unit, the unit plural but for one.
std::string Count(uint64_t count, const char* unit);

}  // namespace ksound_asset
