/*
 * Builds an SVG document by appending to one string, out, while openTags holds the names of the
 * elements still open. The constructor writes the root, title and background; later calls append
 * inside the innermost open element, and Finish closes whatever is left. Start writes a tag up to
 * but not including its closing bracket, so each caller picks the ending. Attribute values and
 * text go through XmlEscape, but tag and attribute names are written as given.
 */
#include "svg_writer.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace ksound_play {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at text[i] of a character XML
// allows, or 0.
size_t ValidSequence(const std::string& text, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return (lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r') ? 1 : 0;
  size_t length = 0;
  uint32_t code = 0;
  // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only codes past 0x10FFFF,
  // so both fall through to the rejection.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length, so an overlong form fails: E0 80 AF decodes to 0x2F, below the
  // 0x800 a three-byte sequence must reach. Surrogates are refused too, as ED A0 80 gives 0xD800.
  if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
      code == 0xFFFE || code == 0xFFFF)
    return 0;
  return length;
}

}  // namespace

std::string SvgNumber(double value) {
  if (!std::isfinite(value)) value = 0;
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string number = text;
  while (number.back() == '0') number.pop_back();
  // "100.00" has become "100." here, while "12.50" is already "12.5".
  if (number.back() == '.') number.pop_back();
  // A small negative such as -0.001 prints as "-0.00", which the stripping turns into "-0".
  if (number == "-0") number = "0";
  return number;
}

std::string XmlEscape(const std::string& text) {
  std::string escaped;
  for (size_t i = 0; i < text.size();) {
    const size_t length = ValidSequence(text, i);
    if (length == 0) {
      escaped += kReplacement;
      // Skips only the bad byte, so good text after it survives: E2 82 41 becomes two replacements
      // and then "A".
      ++i;
      continue;
    }
    if (length == 1) {
      switch (text[i]) {
        case '&':
          escaped += "&amp;";
          break;
        case '<':
          escaped += "&lt;";
          break;
        case '>':
          escaped += "&gt;";
          break;
        case '"':
          escaped += "&quot;";
          break;
        case '\'':
          escaped += "&apos;";
          break;
        default:
          escaped += text[i];
      }
    } else {
      escaped.append(text, i, length);
    }
    i += length;
  }
  return escaped;
}

SvgWriter::SvgWriter(double width, double height, const std::string& title) {
  out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  Start("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                {"width", SvgNumber(width)},
                {"height", SvgNumber(height)},
                {"viewBox", "0 0 " + SvgNumber(width) + " " + SvgNumber(height)},
                {"font-family", "DejaVu Sans, Verdana, sans-serif"},
                {"font-size", "12"}});
  out += ">\n";
  openTags.push_back("svg");
  TextElement("title", {}, title);
  Element("rect", {{"width", "100%"}, {"height", "100%"}, {"fill", "#ffffff"}});
}

void SvgWriter::Start(const std::string& tag, const SvgAttributes& attributes) {
  out += std::string(openTags.size() * 2, ' ') + "<" + tag;
  for (const auto& attribute : attributes)
    out += " " + attribute.first + "=\"" + XmlEscape(attribute.second) + "\"";
}

void SvgWriter::Open(const std::string& tag, const SvgAttributes& attributes) {
  Start(tag, attributes);
  out += ">\n";
  openTags.push_back(tag);
}

void SvgWriter::Close() {
  if (openTags.empty()) return;
  const std::string tag = openTags.back();
  openTags.pop_back();
  // The pop comes first, so the indent matches that of the opening tag.
  out += std::string(openTags.size() * 2, ' ') + "</" + tag + ">\n";
}

void SvgWriter::Element(const std::string& tag, const SvgAttributes& attributes) {
  Start(tag, attributes);
  out += "/>\n";
}

void SvgWriter::TextElement(const std::string& tag, const SvgAttributes& attributes,
                            const std::string& text) {
  Start(tag, attributes);
  out += ">" + XmlEscape(text) + "</" + tag + ">\n";
}

// Leaves the stack empty, so a second call returns the same text, but elements added after the
// first land outside the root.
std::string SvgWriter::Finish() {
  while (!openTags.empty()) Close();
  return out;
}

}  // namespace ksound_play
