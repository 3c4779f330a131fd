// UTF-16 paths and reports to and from UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "core/utf16.h"

namespace ksound {

namespace {

TEST(TextEncoding, RoundTripsEveryPlane) {
  // Characters of one, two, three and four UTF-8 bytes, and the empty string.
  const std::string texts[] = {"", "calm.mp3", "m\xC3\xBAsica/\xE6\x97\x8B\xE5\xBE\x8B.mp3",
                               "\xF0\x9F\x8E\xB5 note"};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text).c_str()), text);
  }
  // The round trip would miss an error that both directions share, so this pins the UTF-16 side:
  // the surrogate pair D83C DFB5.
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x8E\xB5"), std::u16string(u"\U0001F3B5"));
}

TEST(TextEncoding, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    const char* what;
    std::string utf8;
    std::u16string utf16;
  };
  // Each refused byte gives its own U+FFFD: the cut E6 97 becomes two, the encoded surrogate ED A0
  // 80 three.
  const Case cases[] = {
      {"a stray continuation byte", "a\x80z", u"a\uFFFDz"},
      {"a cut sequence at the end", "a\xE6\x97", u"a\uFFFD\uFFFD"},
      {"an overlong form", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"an encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"a byte that starts nothing", "\xFF", u"\uFFFD"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.what);
    EXPECT_EQ(Utf8ToUtf16(item.utf8), item.utf16);
  }
  const char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(Utf16ToUtf8(lone),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
  const char16_t highAtEnd[] = {u'a', 0xD83C, 0};
  EXPECT_EQ(Utf16ToUtf8(highAtEnd), "a\xEF\xBF\xBD");
  EXPECT_EQ(Utf16ToUtf8(nullptr), "");
}

}  // namespace

}  // namespace ksound
