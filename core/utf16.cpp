/*
 * Converts text both ways through single code points, putting U+FFFD in place of malformed input
 * instead of failing. UTF-16 input ends at its first zero unit, while UTF-8 input is read by its
 * size, so a zero byte inside it is converted like any other.
 */
#include "core/utf16.h"

#include <cstdint>

namespace ksound {

namespace {

// Relies on the caller for a code point of at most 0x10FFFF that is no surrogate. The lead byte
// takes the top bits and each further byte six more: 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

}  // namespace

size_t Utf16Length(const KSoundPathChar* text) {
  size_t length = 0;
  if (text != nullptr)
    while (text[length] != 0) ++length;
  return length;
}

std::string Utf16ToUtf8(const KSoundPathChar* text) {
  std::string out;
  if (text == nullptr) return out;
  for (size_t i = 0; text[i] != 0; ++i) {
    const uint32_t unit = static_cast<uint16_t>(text[i]);
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // At worst this reads the terminator, which is no low surrogate, so a high one at the end
      // becomes U+FFFD.
      const uint32_t next = static_cast<uint16_t>(text[i + 1]);
      if (next >= 0xDC00 && next <= 0xDFFF) {
        // For example, D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
      AppendUtf8(out, kReplacement);
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

std::basic_string<KSoundPathChar> Utf8ToUtf16(const std::string& text) {
  std::basic_string<KSoundPathChar> out;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    const unsigned char lead = bytes[i];
    uint32_t codePoint = kReplacement;
    size_t length = 1;
    // The smallest code point that needs this length; overlong forms fall below it, as C0 80 does
    // with 0 against 0x80.
    uint32_t minimum = 0;
    if (lead < 0x80) {
      codePoint = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2, codePoint = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, codePoint = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, codePoint = lead & 0x07, minimum = 0x10000;
    } else {
      length = 0;
    }
    if (length > 1) {
      // Checked before the loop, so that a sequence cut short is not read past the end.
      bool valid = i + length <= size;
      for (size_t k = 1; valid && k < length; ++k) {
        if ((bytes[i + k] & 0xC0) != 0x80)
          valid = false;
        else
          codePoint = (codePoint << 6) | (bytes[i + k] & 0x3F);
      }
      if (!valid || codePoint < minimum || codePoint > 0x10FFFF ||
          (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        codePoint = kReplacement;
        // Only the lead byte is skipped and the rest is tried afresh: E2 82 41 gives two U+FFFD,
        // then A.
        length = 1;
      }
    } else if (length == 0) {
      codePoint = kReplacement;
      length = 1;
    }
    if (codePoint >= 0x10000) {
      codePoint -= 0x10000;
      out += static_cast<KSoundPathChar>(0xD800 + (codePoint >> 10));
      out += static_cast<KSoundPathChar>(0xDC00 + (codePoint & 0x3FF));
    } else {
      out += static_cast<KSoundPathChar>(codePoint);
    }
    i += length;
  }
  return out;
}

}  // namespace ksound
