#include "layout_xml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace Vorlux {
namespace Layout {
namespace {

struct Rect {
  int x, y, width, height;
};

int IntText(pugi::xml_node node, char const* child, int fallback) {
  pugi::xml_node c = node.child(child);
  if (!c) return fallback;
  return c.text().as_int(fallback);
}

bool IsTrue(pugi::xml_node node, char const* child) {
  char const* t = node.child(child).text().get();
  return std::strcmp(t, "true") == 0 || std::strcmp(t, "1") == 0;
}

bool IsXmlBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string TrimmedText(char const* text) {
  char const* begin = text;
  char const* end = text + std::strlen(text);
  while (begin < end && IsXmlBlank(*begin)) ++begin;
  while (end > begin && IsXmlBlank(end[-1])) --end;
  return std::string(begin, end);
}

// A pane's relative size: a finite decimal number of at least 0, or empty
// (0, counts as nothing). Anything else (inf, nan, -1, 12px) is a broken
// layout, refused whole rather than guessed at. Read the same whatever the
// process's locale says a decimal point is.
bool ReadSize(char const* text, double& value) {
  value = 0.0;
  std::string trimmed = TrimmedText(text);
  if (trimmed.empty()) return true;
  char const* begin = trimmed.data();
  char const* end = begin + trimmed.size();
  if (*begin == '+') ++begin;
  std::from_chars_result r = std::from_chars(begin, end, value, std::chars_format::general);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(value) && value >= 0.0;
}

// A grid element (layoutGrid or childData) fills `area`: a work pane takes
// it whole, a split shares it among its children by relative size.
void PlaceGrid(pugi::xml_node grid, Rect area, std::vector<PanePlacement>& out) {
  if (pugi::xml_node pane = grid.child("workPane")) {
    out.push_back({IntText(pane, "pluginId", 0), area.x, area.y, area.width, area.height});
    return;
  }
  pugi::xml_node children = grid.child("children");
  if (!children) return;
  bool horizontal = IsTrue(grid, "isHorizontal");

  // Parse refused every size that is not a finite number of at least 0;
  // a missing or empty one counts as nothing.
  std::vector<pugi::xml_node> items;
  std::vector<double> shares;
  double largest = 0.0;
  for (pugi::xml_node child : children.children("child")) {
    double share = 0.0;
    if (!ReadSize(child.child("relativeSize").child_value(), share) || !(share > 0.0)) share = 0.0;
    items.push_back(child);
    shares.push_back(share);
    largest = std::max(largest, share);
  }
  if (items.empty()) return;
  // Shares relative to the largest, so that their sum stays finite (two
  // sizes of 1e308 would overflow it).
  double total = 0.0;
  for (double& s : shares) {
    s = largest > 0.0 ? s / largest : 1.0;
    total += s;
  }

  // Cumulative rounding, so the children tile the area without gaps. The
  // running sum never exceeds the total (same terms, same order), so every
  // edge lies within the extent.
  int extent = horizontal ? area.width : area.height;
  double acc = 0.0;
  int start = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    acc += shares[i];
    double edge = std::min(acc / total, 1.0) * extent + 0.5;
    int end = (i + 1 == items.size()) ? extent : std::max(start, std::min(extent, static_cast<int>(edge)));
    Rect sub = horizontal ? Rect{area.x + start, area.y, end - start, area.height}
                          : Rect{area.x, area.y + start, area.width, end - start};
    PlaceGrid(items[i].child("childData"), sub, out);
    start = end;
  }
}

void Escape(std::string& out, char const* text, bool attribute) {
  for (char const* p = text; *p; ++p) {
    switch (*p) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"':
        if (attribute)
          out += "&quot;";
        else
          out += '"';
        break;
      default: out += *p;
    }
  }
}

void WriteElement(pugi::xml_node node, int depth, std::string& out) {
  out.append(static_cast<size_t>(depth), ' ');
  out += '<';
  out += node.name();
  for (pugi::xml_attribute a : node.attributes()) {
    out += ' ';
    out += a.name();
    out += "=\"";
    Escape(out, a.value(), true);
    out += '"';
  }
  pugi::xml_node first = node.first_child();
  if (!first) {
    out += "/>\n";
    return;
  }
  if (!first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
    out += '>';
    Escape(out, first.value(), false);
    out += "</";
    out += node.name();
    out += ">\n";
    return;
  }
  out += ">\n";
  for (pugi::xml_node c : node.children()) {
    if (c.type() == pugi::node_element) {
      WriteElement(c, depth + 1, out);
    } else if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) {
      // A text among elements gets its own indented line. The blanks and
      // line breaks around it are this writer's layout, not the text: they
      // are left out, or every read and write would add another indent.
      std::string text = TrimmedText(c.value());
      if (text.empty()) continue;
      out.append(static_cast<size_t>(depth + 1), ' ');
      Escape(out, text.c_str(), false);
      out += '\n';
    }
  }
  out.append(static_cast<size_t>(depth), ' ');
  out += "</";
  out += node.name();
  out += ">\n";
}

}  // namespace

std::vector<PanePlacement> PlacePanes(pugi::xml_document const& layout, int width, int height) {
  std::vector<PanePlacement> out;
  pugi::xml_node workspace = layout.child("workspace");
  if (pugi::xml_node grid = workspace.child("layoutGrid")) PlaceGrid(grid, Rect{0, 0, width, height}, out);
  for (pugi::xml_node pane : workspace.child("undockedPanes").children("workPane"))
    out.push_back({IntText(pane, "pluginId", 0), 0, 0, kUndockedWidth, kUndockedHeight});
  return out;
}

std::string WriteCanonical(pugi::xml_document const& layout) {
  std::string out = "<?xml version =\"1.0\" encoding=\"utf-8\"?>\n";
  for (pugi::xml_node c : layout.children())
    if (c.type() == pugi::node_element) WriteElement(c, 0, out);
  return out;
}

namespace {
// Layouts nest a few levels; a text nested deeper than this is refused, so
// placing and writing (both recursive) stay shallow.
constexpr int kMaxDepth = 128;

bool TooDeep(pugi::xml_node root) {
  int depth = 0;
  pugi::xml_node n = root;
  // Iterative walk: first child, else next sibling, else climb.
  while (n) {
    if (n.first_child()) {
      n = n.first_child();
      if (++depth > kMaxDepth) return true;
      continue;
    }
    while (n && !n.next_sibling() && n != root) {
      n = n.parent();
      --depth;
    }
    if (!n || n == root) break;
    n = n.next_sibling();
  }
  return false;
}

// A relativeSize element holds one text and nothing else. An element inside
// it, or a text cut in two (by a comment, say), is no number either: the
// canonical text would join the pieces into one that reads differently.
bool SizeElementIsValid(pugi::xml_node element) {
  pugi::xml_node text;
  for (pugi::xml_node c : element.children()) {
    if (c.type() == pugi::node_element) return false;
    if (c.type() != pugi::node_pcdata && c.type() != pugi::node_cdata) continue;
    if (text) return false;
    text = c;
  }
  double size = 0.0;
  return ReadSize(text ? text.value() : "", size);
}

bool SizesAreValid(pugi::xml_node root) {
  // Iterative walk over every element, as TooDeep does.
  pugi::xml_node n = root;
  while (n) {
    if (n.type() == pugi::node_element && std::strcmp(n.name(), "relativeSize") == 0 && !SizeElementIsValid(n))
      return false;
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && !n.next_sibling() && n != root) n = n.parent();
    if (!n || n == root) break;
    n = n.next_sibling();
  }
  return true;
}
}  // namespace

bool Parse(char const* text, pugi::xml_document& out) {
  if (!text) return false;
  pugi::xml_document doc;
  pugi::xml_parse_result r = doc.load_string(text);
  if (!r || !doc.document_element() || std::strcmp(doc.document_element().name(), "workspace") != 0) return false;
  if (TooDeep(doc.document_element()) || !SizesAreValid(doc.document_element())) return false;
  out.reset(doc);
  return true;
}

namespace {
// Finds the n-th work pane of a kind in document order, counting docked
// panes first as PlacePanes does.
void CollectPanes(pugi::xml_node grid, std::vector<pugi::xml_node>& panes) {
  if (pugi::xml_node pane = grid.child("workPane")) {
    panes.push_back(pane);
    return;
  }
  for (pugi::xml_node child : grid.child("children").children("child")) CollectPanes(child.child("childData"), panes);
}
}  // namespace

bool RemovePane(pugi::xml_document& layout, int plugin_id, int n) {
  pugi::xml_node workspace = layout.child("workspace");
  std::vector<pugi::xml_node> panes;
  CollectPanes(workspace.child("layoutGrid"), panes);
  for (pugi::xml_node pane : workspace.child("undockedPanes").children("workPane")) panes.push_back(pane);
  for (pugi::xml_node pane : panes) {
    if (IntText(pane, "pluginId", 0) != plugin_id) continue;
    if (n-- > 0) continue;
    // A docked pane leaves its grid cell; the siblings share its space. The
    // top-level pane of a one-pane layout leaves an empty grid.
    pugi::xml_node data = pane.parent();
    pugi::xml_node child = data.parent();
    if (std::strcmp(data.name(), "childData") == 0 && std::strcmp(child.name(), "child") == 0)
      return child.parent().remove_child(child);
    return data.remove_child(pane);
  }
  return false;
}

}  // namespace Layout
}  // namespace Vorlux
