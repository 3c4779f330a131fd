// The UTF-16 formatter of the reports.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "control/wide_format.h"
#include "support/memory_file_system.h"

namespace ksound {

namespace {

typedef std::basic_string<KSoundPathChar> Text;

}  // namespace

// %d takes a number, %ls UTF-16 text and %hs narrow text. An argument of the wrong kind writes
// nothing but is still used up: in the last case %d consumes "a", so %hs gets "b".
TEST(FormatWide, ConversionsTable) {
  const Text path = Path("dir/\xC3\xA9t\xC3\xA9.mp3");
  struct Case {
    const char* name;
    const char* format;
    std::vector<WideArg> args;
    Text expected;
  };
  const Case cases[] = {
      {"plain", "Weight", {}, Path("Weight")},
      {"number", "Weight(%d)\n", {WideArg(5)}, Path("Weight(5)\n")},
      {"zero", "%d", {WideArg(0)}, Path("0")},
      {"negative", "%d", {WideArg(-3)}, Path("-3")},
      {"largest", "%d", {WideArg(INT32_MAX)}, Path("2147483647")},
      {"smallest", "%d", {WideArg(INT32_MIN)}, Path("-2147483648")},
      {"wide text", "[%ls]", {WideArg(path.c_str())}, Path("[dir/\xC3\xA9t\xC3\xA9.mp3]")},
      {"null wide text",
       "%ls",
       {WideArg(static_cast<const KSoundPathChar*>(nullptr))},
       Path("(null)")},
      {"narrow text widened", "%hs!", {WideArg("Stoping")}, Path("Stoping!")},
      {"empty narrow text", "a%hsb", {WideArg("")}, Path("ab")},
      {"null narrow text", "%hs", {WideArg(static_cast<const char*>(nullptr))}, Path("(null)")},
      {"all three",
       "%d,%ls %hs\n",
       {WideArg(2), WideArg(path.c_str()), WideArg("Playing ...")},
       Path("2,dir/\xC3\xA9t\xC3\xA9.mp3 Playing ...\n")},
      {"percent", "100%%", {}, Path("100%")},
      {"unknown conversion stands", "%x%", {}, Path("%x%")},
      {"missing argument writes nothing", "<%d>", {}, Path("<>")},
      {"argument of another kind writes nothing",
       "<%d><%hs>",
       {WideArg("a"), WideArg("b")},
       Path("<><b>")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KSoundPathChar out[64];
    const size_t length = FormatWide(out, 64, c.format, c.args.data(), c.args.size());
    EXPECT_EQ(length, c.expected.size());
    // Text(out) reads up to the terminator, so this also checks that one was written in the right
    // place.
    EXPECT_EQ(Text(out), c.expected);
  }
}

// Each byte becomes one unit of the same value. 0xE9 must be neither sign-extended, as a signed
// char would be, nor decoded as UTF-8.
TEST(FormatWide, NarrowBytesWidenUnitByUnit) {
  KSoundPathChar out[4];
  FormatWide(out, 4, "%hs", {WideArg("\xE9\x41")});
  EXPECT_EQ(out[0], static_cast<KSoundPathChar>(0xE9));
  EXPECT_EQ(out[1], static_cast<KSoundPathChar>(0x41));
  EXPECT_EQ(out[2], static_cast<KSoundPathChar>(0));
}

// The text has 10 units: capacity 11 just holds it with its terminator, 10 drops the newline, and
// 1 leaves only the terminator. The result stays 10 throughout, which lets a caller detect a cut.
TEST(FormatWide, ShortBufferKeepsWhatFitsAndTheFullLength) {
  const Text full = Path("Weight(5)\n");
  for (size_t capacity : {12u, 11u, 10u, 4u, 1u}) {
    SCOPED_TRACE(capacity);
    KSoundPathChar out[16];
    for (KSoundPathChar& unit : out) unit = static_cast<KSoundPathChar>('#');
    EXPECT_EQ(FormatWide(out, capacity, "Weight(%d)\n", {WideArg(5)}), full.size());
    EXPECT_EQ(Text(out), full.substr(0, capacity - 1));
    // Nothing is written past the capacity.
    EXPECT_EQ(out[capacity], static_cast<KSoundPathChar>('#'));
  }
  KSoundPathChar untouched = static_cast<KSoundPathChar>('#');
  // With capacity 0 not even a terminator is written, yet the full length is returned.
  EXPECT_EQ(FormatWide(&untouched, 0, "abc", {}), 3u);
  EXPECT_EQ(untouched, static_cast<KSoundPathChar>('#'));
}

// Holds for 0 < length < capacity: 127 units and a terminator fill 128 places, while 128 units
// leave no place for it. Empty text does not fit at any capacity tried here.
TEST(FitsReport, NeedsOneCharacterAndRoomForTheTerminator) {
  EXPECT_TRUE(FitsReport(127, 128));
  EXPECT_FALSE(FitsReport(128, 128));
  EXPECT_TRUE(FitsReport(1, 2));
  EXPECT_FALSE(FitsReport(0, 128));
  EXPECT_FALSE(FitsReport(1, 1));
  EXPECT_FALSE(FitsReport(0, 0));
}

}  // namespace ksound
