/*
 * Reads a plotted SVG back into a tree of SvgNode that tests can search, and measures on that tree
 * whether texts collide. Load copies the whole libxml2 document and then frees it, so the searches
 * never touch the library. They walk the copy depth first and return pointers into it, which hold
 * only until the next successful Load or the end of the PlottedSvg. Without libxml2 Load fails,
 * the root stays null and the searches find nothing. Separate helpers run shell commands and hand
 * back their exit status and error output.
 */
#include "plotted_svg.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "plot_layout.h"

#if KSOUND_HAVE_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

// An absent attribute and an empty one both give an empty string.
std::string SvgNode::Attribute(const std::string& key) const {
  const auto found = attributes.find(key);
  return found == attributes.end() ? std::string() : found->second;
}

// Text that is no number also gives 0, so a check against 0 cannot tell it from a missing
// attribute.
double SvgNode::Number(const std::string& key) const { return std::atof(Attribute(key).c_str()); }

// The climb starts at the node itself, and an attribute that is present but empty still ends it.
std::string SvgNode::Inherited(const std::string& key) const {
  for (const SvgNode* node = this; node != nullptr; node = node->parent) {
    const auto found = node->attributes.find(key);
    if (found != node->attributes.end()) return found->second;
  }
  return "";
}

// Compares whole words: class="map-label big" has the class map-label but not map.
bool SvgNode::HasClass(const std::string& cssClass) const {
  std::istringstream classes(Attribute("class"));
  std::string one;
  while (classes >> one)
    if (one == cssClass) return true;
  return false;
}

namespace {

// Visits a node before its children and siblings in order, so search results come in document
// order and element 0 is the first in the file.
void Walk(const SvgNode& node, const std::function<void(const SvgNode&)>& visit) {
  visit(node);
  for (const auto& child : node.children) Walk(*child, visit);
}

#if KSOUND_HAVE_LIBXML2
// The raw parent pointers stay good while the children vectors grow, because each node is held by
// its own unique_ptr and never moves.
std::unique_ptr<SvgNode> Copy(xmlNodePtr element, const SvgNode* parent) {
  auto node = std::make_unique<SvgNode>();
  node->name = reinterpret_cast<const char*>(element->name);
  node->parent = parent;
  for (xmlAttrPtr attribute = element->properties; attribute != nullptr;
       attribute = attribute->next) {
    // libxml2 allocates this string, so it is copied and then freed; it is null for an empty
    // attribute. Keys are names without prefix, so of two attributes that differ only in prefix
    // the later one wins.
    xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
    node->attributes[reinterpret_cast<const char*>(attribute->name)] =
        value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
  }
  // Joins the text of all descendants with nothing between: tspans "zone 1" and "calm" give "zone
  // 1calm".
  xmlChar* text = xmlNodeGetContent(element);
  if (text != nullptr) node->text = reinterpret_cast<const char*>(text);
  xmlFree(text);
  for (xmlNodePtr child = element->children; child != nullptr; child = child->next)
    if (child->type == XML_ELEMENT_NODE) node->children.push_back(Copy(child, node.get()));
  return node;
}
#endif

}  // namespace

bool PlottedSvg::Load(const std::string& path, std::string& reason) {
#if KSOUND_HAVE_LIBXML2
  xmlDocPtr document = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING);
  // A file that is missing or cannot be read ends here too, with the same reason. The tree of an
  // earlier Load stays in place.
  if (document == nullptr) {
    reason = path + " is not well-formed XML";
    return false;
  }
  root = Copy(xmlDocGetRootElement(document), nullptr);
  xmlFreeDoc(document);
  return true;
#else
  reason = "the tests were built without libxml2";
  (void)path;
  return false;
#endif
}

std::vector<const SvgNode*> PlottedSvg::WithClass(const std::string& cssClass) const {
  std::vector<const SvgNode*> found;
  if (root != nullptr)
    Walk(*root, [&](const SvgNode& node) {
      if (node.HasClass(cssClass)) found.push_back(&node);
    });
  return found;
}

std::vector<const SvgNode*> PlottedSvg::Named(const std::string& name) const {
  std::vector<const SvgNode*> found;
  if (root != nullptr)
    Walk(*root, [&](const SvgNode& node) {
      if (node.name == name) found.push_back(&node);
    });
  return found;
}

const SvgNode* PlottedSvg::WithId(const std::string& id) const {
  const SvgNode* found = nullptr;
  if (root != nullptr)
    Walk(*root, [&](const SvgNode& node) {
      // The walk cannot stop early, so the test for null keeps the first match when an id occurs
      // twice.
      if (found == nullptr && node.Attribute("id") == id) found = &node;
    });
  return found;
}

// Points are parted by white space and coordinates by a comma: "0,1.5 2,3" gives (0, 1.5) and (2,
// 3). A word without a comma is passed over.
std::vector<std::pair<double, double>> PolylinePoints(const SvgNode& polyline) {
  std::vector<std::pair<double, double>> points;
  std::istringstream text(polyline.Attribute("points"));
  std::string pair;
  while (text >> pair) {
    const size_t comma = pair.find(',');
    if (comma == std::string::npos) continue;
    points.push_back(
        {std::atof(pair.substr(0, comma).c_str()), std::atof(pair.c_str() + comma + 1)});
  }
  return points;
}

bool HaveProgram(const std::string& name) {
  std::string err;
  return RunCommand("command -v " + name + " >/dev/null", err) == 0;
}

int RunCommand(const std::string& command, std::string& err) {
  // mkstemp replaces the X's and creates the file, which reserves a unique name. The descriptor is
  // closed at once because the shell opens the file by name.
  char errPath[] = "/tmp/ksound-command-XXXXXX";
  const int descriptor = mkstemp(errPath);
  if (descriptor >= 0) close(descriptor);
  const int status = std::system((command + " 2>" + errPath).c_str());
  std::ifstream file(errPath);
  std::ostringstream text;
  text << file.rdbuf();
  err = text.str();
  std::remove(errPath);
  // -1 lies outside the 0 to 255 of a real exit status, so it stands for a shell that could not be
  // started or did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Pairs of texts of the picture that cover each other or stand so close
// that they read as one: the labels the plot places keep their gap.
std::vector<std::string> TextsRunTogether(const PlottedSvg& svg, size_t& texts) {
  struct Placed {
    std::string text;
    ksound_play::Box box;
  };
  std::vector<Placed> placed;
  for (const SvgNode* text : svg.Named("text")) {
    if (text->text.empty() || !text->Attribute("transform").empty()) continue;  // rotated titles
    std::vector<std::string> lines;
    for (const auto& child : text->children)
      if (child->name == "tspan") lines.push_back(child->text);
    // A text without tspans counts as a single line.
    if (lines.empty()) lines.push_back(text->text);
    const std::string size = text->Inherited("font-size");
    const std::string anchor = text->Inherited("text-anchor");
    const ksound_play::Anchor how = anchor == "middle" ? ksound_play::Anchor::kMiddle
                                    : anchor == "end"  ? ksound_play::Anchor::kEnd
                                                       : ksound_play::Anchor::kStart;
    // Uses the same TextBox as the plot's layout, so widths are its estimates and not those of a
    // real font. A missing text-anchor means start, as in SVG.
    ksound_play::Box box = ksound_play::TextBox(lines, std::atof(size.c_str()), text->Number("x"),
                                                text->Number("y"), how);
    // Half the gap on each side, so that two boxes meet when the gap is short.
    if (text->HasClass("map-label")) {
      box.left -= ksound_play::kLabelGapX / 2;
      box.right += ksound_play::kLabelGapX / 2;
      box.top -= ksound_play::kLabelGapY / 2;
      box.bottom += ksound_play::kLabelGapY / 2;
    }
    placed.push_back({text->text, box});
  }
  // Lets the caller tell a picture without collisions from one where no text was measured.
  texts = placed.size();
  std::vector<std::string> together;
  for (size_t i = 0; i < placed.size(); ++i)
    for (size_t j = i + 1; j < placed.size(); ++j)
      if (placed[i].box.Overlaps(placed[j].box))
        together.push_back("'" + placed[i].text + "' and '" + placed[j].text + "'");
  return together;
}
