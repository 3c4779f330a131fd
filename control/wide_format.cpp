/*
 * Formats in one pass and without allocating: FormatWide walks the narrow format, takes arguments
 * in order and hands each resulting unit to one sink, which stores what fits but counts them all.
 * The returned length therefore shows whether the text was cut off, and the terminator is written
 * only at the end.
 */
#include "control/wide_format.h"

namespace ksound {

namespace {

// Counts every unit offered and stores those that fit before the terminator.
class WideSink {
 public:
  WideSink(KSoundPathChar* out, size_t capacity) : out(out), capacity(capacity), length(0) {}

  void Put(KSoundPathChar unit) {
    // Capacity is tested first because capacity - 1 would wrap to a huge value for 0. With
    // capacity 4, units 0 to 2 are stored and out[3] stays free for the terminator.
    if (capacity > 0 && length < capacity - 1) out[length] = unit;
    ++length;
  }
  void PutNarrow(const char* text) {
    for (; *text != 0; ++text) Put(static_cast<KSoundPathChar>(static_cast<unsigned char>(*text)));
  }
  void PutWide(const KSoundPathChar* text) {
    for (; *text != 0; ++text) Put(*text);
  }
  void PutNumber(int32_t value) {
    // The magnitude in unsigned arithmetic, so that INT32_MIN has one too.
    uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // Ten digits hold the largest magnitude, 2147483648. They are produced lowest first, then put
    // in reverse.
    char digits[10];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) Put('-');
    while (count > 0) Put(static_cast<KSoundPathChar>(digits[--count]));
  }
  size_t Finish() {
    if (capacity > 0) out[length < capacity ? length : capacity - 1] = 0;
    return length;
  }

 private:
  KSoundPathChar* out;
  size_t capacity;
  size_t length;
};

}  // namespace

size_t FormatWide(KSoundPathChar* out, size_t capacity, const char* format, const WideArg* args,
                  size_t argCount) {
  WideSink sink(out, capacity);
  const WideArg* next = args;
  const WideArg* end = args + argCount;
  auto take = [&](WideArg::Kind kind) -> const WideArg* {
    if (next == end) return nullptr;
    // The argument is used up even when its kind does not match, so later conversions keep their
    // own arguments.
    const WideArg* arg = next++;
    return arg->kind == kind ? arg : nullptr;
  };
  for (const char* at = format; *at != 0; ++at) {
    if (*at != '%') {
      sink.Put(static_cast<KSoundPathChar>(static_cast<unsigned char>(*at)));
      continue;
    }
    // This may be the terminator; conversion[1] is read only after an l or h, so never beyond it.
    const char* conversion = at + 1;
    if (*conversion == 'd') {
      if (const WideArg* arg = take(WideArg::kNumber)) sink.PutNumber(arg->number);
      at = conversion;
    } else if ((conversion[0] == 'l' || conversion[0] == 'h') && conversion[1] == 's') {
      if (conversion[0] == 'l') {
        if (const WideArg* arg = take(WideArg::kWideText)) {
          if (arg->wide != nullptr)
            sink.PutWide(arg->wide);
          else
            sink.PutNarrow("(null)");
        }
      } else if (const WideArg* arg = take(WideArg::kNarrowText)) {
        sink.PutNarrow(arg->narrow != nullptr ? arg->narrow : "(null)");
      }
      at = conversion + 1;
    } else if (*conversion == '%') {
      sink.Put('%');
      at = conversion;
    } else {
      // A lone % (also at the end of the format) stands for itself.
      sink.Put('%');
    }
  }
  return sink.Finish();
}

}  // namespace ksound
