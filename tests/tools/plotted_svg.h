// The SVG picture ksound-play --plot writes, read back with libxml2 into a
// small tree that the tests search.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct SvgNode {
  std::string name;  // element name, without a namespace prefix
  std::map<std::string, std::string> attributes;
  std::string text;  // the text of the element and its descendants
  const SvgNode* parent = nullptr;
  std::vector<std::unique_ptr<SvgNode>> children;

  std::string Attribute(const std::string& key) const;
  double Number(const std::string& key) const;  // 0 when absent
  // The attribute on this node or the nearest ancestor holding it.
  std::string Inherited(const std::string& key) const;
  bool HasClass(const std::string& cssClass) const;
};

class PlottedSvg {
 public:
  // False with a reason when path is not well-formed XML (or the tests were
  // built without libxml2).
  bool Load(const std::string& path, std::string& reason);

  const SvgNode* Root() const { return root.get(); }
  std::vector<const SvgNode*> WithClass(const std::string& cssClass) const;
  std::vector<const SvgNode*> Named(const std::string& name) const;
  const SvgNode* WithId(const std::string& id) const;

 private:
  std::unique_ptr<SvgNode> root;
};

// The points of a polyline's "points" attribute.
std::vector<std::pair<double, double>> PolylinePoints(const SvgNode& polyline);

// True when the program is on PATH.
bool HaveProgram(const std::string& name);
// Runs a shell command line; returns its exit status, with what it wrote to
// standard error in err.
int RunCommand(const std::string& command, std::string& err);

// Pairs of texts of the picture that cover each other or stand so close
// that they read as one ("'a' and 'b'"); texts: how many were measured.
std::vector<std::string> TextsRunTogether(const PlottedSvg& svg, size_t& texts);
