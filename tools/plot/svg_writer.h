// Writes a plain SVG document: elements with attributes and text, escaped
// for XML, nothing else (no scripts, no external references).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ksound_play {

using SvgAttributes = std::vector<std::pair<std::string, std::string>>;

class SvgWriter {
 public:
  // A document width x height pixels, with a white background.
  SvgWriter(double width, double height, const std::string& title);

  void Open(const std::string& tag, const SvgAttributes& attributes);
  void Close();
  void Element(const std::string& tag, const SvgAttributes& attributes);
  // An element holding text (a <text>, <title> or <tspan>).
  void TextElement(const std::string& tag, const SvgAttributes& attributes,
                   const std::string& text);
  // The finished document (closes what is still open).
  std::string Finish();

 private:
  void Start(const std::string& tag, const SvgAttributes& attributes);

  std::string out;
  std::vector<std::string> openTags;
};

// A number as SVG wants it: at most two decimals, no trailing zeros, never
// "-0", never an exponent.
std::string SvgNumber(double value);
// Text made safe for XML 1.0 content and attribute values: &, <, >, " and '
// escaped, malformed UTF-8 and control characters replaced by U+FFFD.
std::string XmlEscape(const std::string& text);

}  // namespace ksound_play
