/*
 * Converts text between UTF-8 and UTF-16 one code point at a time. Each direction decodes a code
 * point from its input and hands it to the append helper of the other encoding. Input that forms
 * no code point yields a replacement character and the scan goes on, so a conversion has no
 * failure result.
 */
#include "text_encoding.h"

#include <cstdint>

namespace ksound_play {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t code) {
  if (code < 0x10000) {
    out += static_cast<char16_t>(code);
  } else {
    // Above 0xFFFF a surrogate pair carries the 20 bits left after the subtraction: U+1F600 leaves
    // 0xF600 and becomes D83D DE00.
    code -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (code >> 10));
    out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
  }
}

// The length of the sequence a lead byte starts and the bits it carries, or
// 0 for a byte that cannot start one.
int SequenceLength(uint8_t lead, char32_t& code) {
  if (lead < 0x80) return code = lead, 1;
  if ((lead & 0xE0) == 0xC0) return code = lead & 0x1F, 2;
  if ((lead & 0xF0) == 0xE0) return code = lead & 0x0F, 3;
  if ((lead & 0xF8) == 0xF0) return code = lead & 0x07, 4;
  return 0;
}

bool IsShortestForm(char32_t code, int length) {
  // Indexed by sequence length: C0 80 decodes to 0 in two bytes, below 0x80, and is refused as
  // overlong.
  static const char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  return code >= kSmallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

}  // namespace

std::u16string Utf8ToUtf16(const std::string& text) {
  std::u16string out;
  size_t at = 0;
  while (at < text.size()) {
    char32_t code = 0;
    const int length = SequenceLength(static_cast<uint8_t>(text[at]), code);
    // Checking the length first keeps the loop below from reading past the end of a sequence cut
    // short.
    bool valid = length > 0 && at + length <= text.size();
    for (int i = 1; valid && i < length; ++i) {
      const uint8_t next = static_cast<uint8_t>(text[at + i]);
      valid = (next & 0xC0) == 0x80;
      code = code << 6 | (next & 0x3F);
    }
    if (valid && IsShortestForm(code, length)) {
      AppendUtf16(out, code);
      at += length;
    } else {
      AppendUtf16(out, kReplacement);
      // Only the lead is passed over, so the bytes after it are tried afresh: E2 82 41 gives two
      // replacements and then A.
      at += 1;
    }
  }
  return out;
}

std::string Utf16ToUtf8(const char16_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (size_t at = 0; text[at] != 0; ++at) {
    const char32_t unit = text[at];
    // unit is not the terminator, so text[at + 1] is at worst the terminator itself, which fails
    // the range test.
    if (unit >= 0xD800 && unit <= 0xDBFF && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[at + 1] - 0xDC00));
      ++at;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

}  // namespace ksound_play
