// Scene document <-> XML text.
#include <cstring>
#include <unordered_set>

#include <pugixml.hpp>

#include "scene_document.h"
#include "scene_number_text.h"

namespace Vorlux {
namespace Scene {

// How many numbers make up one value of the type; a matrix is stored as 12. Zero marks a type this
// format does not know, and ReadAttribute relies on that to refuse it.
int Attribute::Components(AttributeType type) {
  switch (type) {
    case AT_BOOL:
    case AT_INT:
    case AT_FLOAT:
    case AT_FILENAME:
    case AT_STRING:
    case AT_BYTE: return 1;
    case AT_INT2:
    case AT_FLOAT2: return 2;
    case AT_INT3:
    case AT_FLOAT3: return 3;
    case AT_INT4:
    case AT_FLOAT4: return 4;
    case AT_MATRIX: return 12;
    default: return 0;
  }
}

// Number of whole values, not of stored numbers: an AT_FLOAT3 attribute with 6 floats counts 2.
// The division cannot be by zero, since the types listed there all have at least one component.
size_t Attribute::Count() const {
  switch (type) {
    case AT_BOOL:
    case AT_INT:
    case AT_INT2:
    case AT_INT3:
    case AT_INT4: return ints.size() / static_cast<size_t>(Components(type));
    case AT_FLOAT:
    case AT_FLOAT2:
    case AT_FLOAT3:
    case AT_FLOAT4:
    case AT_MATRIX: return floats.size() / static_cast<size_t>(Components(type));
    case AT_FILENAME:
    case AT_STRING: return strings.size();
    case AT_BYTE: return bytes.size();
    default: return 0;
  }
}

// True for any AT_FILENAME attribute, and for an AT_STRING attribute only when its id is 34.
bool IsFilePathAttribute(Attribute const& a) {
  return (a.type == AT_FILENAME || a.type == AT_STRING) && (a.type == AT_FILENAME || a.id == 34);
}

namespace {

// ---------------------------------------------------------------- writing

// Element text: the three markup characters as entities, carriage returns
// and other control characters as character references (a parser would
// otherwise fold them); everything else byte for byte.
void EscapeText(std::string& out, std::string const& s) {
  for (char ch : s) {
    // Plain char may be signed; without the cast, UTF-8 bytes from 0x80 up could be negative and
    // be taken for control characters below 0x20.
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      // Tabs and newlines can stay raw in element text because Read turns off end-of-line folding.
      case '\t':
      case '\n': out += ch; break;
      default:
        // A carriage return becomes &#13; and 0x7f becomes &#127;.
        if (c < 0x20 || c == 0x7f) {
          out += "&#";
          SceneText::AppendNumber(out, static_cast<int>(c));
          out += ';';
        } else {
          out += ch;
        }
    }
  }
}

// Attribute values: as text, plus quotes, and tabs and newlines as
// references (attribute-value normalisation would turn them into blanks).
void EscapeAttr(std::string& out, std::string const& s) {
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default:
        // Unlike in EscapeText, tab and newline end up here too, as &#9; and &#10;.
        if (c < 0x20 || c == 0x7f) {
          out += "&#";
          SceneText::AppendNumber(out, static_cast<int>(c));
          out += ';';
        } else {
          out += ch;
        }
    }
  }
}

void Indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth), ' '); }

// Numbers separated by single blanks, with none at the end; an empty vector adds nothing.
template <typename T>
void AppendList(std::string& out, std::vector<T> const& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) out += ' ';
    SceneText::AppendNumber(out, values[i]);
  }
}

// Writes one attribute on the lines ReadAttribute expects. Values with several components are not
// grouped in the text: two AT_INT2 values (1,2) and (3,4) come out as "1 2 3 4", and the reader
// splits them again by the type's component count.
void WriteAttribute(std::string& out, Attribute const& a, int depth) {
  Indent(out, depth);
  out += "<attr id=\"";
  SceneText::AppendNumber(out, a.id);
  out += "\" name=\"";
  EscapeAttr(out, a.name);
  out += "\" type=\"";
  SceneText::AppendNumber(out, a.type);
  out += '"';
  // ReadAttribute demands exactly one value unless this flag is present, so an array of one
  // element needs it as well to come back as an array.
  if (a.array) out += " array=\"true\"";

  switch (a.type) {
    case AT_FILENAME:
    case AT_STRING:
      if (!a.array) {
        // A path stands alone between > and <, exactly as it was set.
        out += '>';
        // With no string stored the element is simply empty, and it reads back as one empty
        // string.
        if (!a.strings.empty()) EscapeText(out, a.strings[0]);
        out += "</attr>\n";
      } else if (a.strings.empty()) {
        out += "/>\n";
      } else {
        out += ">\n";
        // Each string gets its own element, since strings may contain blanks or newlines and could
        // not be told apart in a separated list.
        for (std::string const& s : a.strings) {
          Indent(out, depth + 1);
          out += "<item>";
          EscapeText(out, s);
          out += "</item>\n";
        }
        Indent(out, depth);
        out += "</attr>\n";
      }
      // The string forms have closed their element already; the numeric and byte types break out
      // of the switch and share the closing tag below it.
      return;
    case AT_BOOL:
      out += '>';
      for (size_t i = 0; i < a.ints.size(); ++i) {
        if (i) out += ' ';
        out += a.ints[i] ? "true" : "false";
      }
      break;
    case AT_INT:
    case AT_INT2:
    case AT_INT3:
    case AT_INT4:
      out += '>';
      AppendList(out, a.ints);
      break;
    case AT_FLOAT:
    case AT_FLOAT2:
    case AT_FLOAT3:
    case AT_FLOAT4:
    case AT_MATRIX:
      out += '>';
      AppendList(out, a.floats);
      break;
    case AT_BYTE:
      out += '>';
      // Two hex digits per byte without separators: 0x0a 0xff gives "0aff".
      SceneText::AppendHex(out, a.bytes.data(), a.bytes.size());
      break;
    default: out += "/>\n"; return;
  }
  out += "</attr>\n";
}

// Declared ahead because WritePin and WriteItem call each other: a pin may hold a whole item,
// which has pins of its own.
void WriteItem(std::string& out, Item const& item, int depth);

// A pin takes one of three forms: a link attribute with the id of another node, a nested item
// owned by the pin, or neither. An internal pin whose item is null is written like an empty one.
void WritePin(std::string& out, Pin const& pin, int depth) {
  Indent(out, depth);
  out += "<pin index=\"";
  SceneText::AppendNumber(out, pin.index);
  out += "\" id=\"";
  SceneText::AppendNumber(out, pin.id);
  out += "\" name=\"";
  EscapeAttr(out, pin.name);
  out += '"';
  if (pin.kind == Pin::kLink) {
    out += " link=\"";
    SceneText::AppendNumber(out, pin.link);
    out += "\"/>\n";
  } else if (pin.kind == Pin::kInternal && pin.internal) {
    out += ">\n";
    WriteItem(out, *pin.internal, depth + 1);
    Indent(out, depth);
    out += "</pin>\n";
  } else {
    out += "/>\n";
  }
}

// Writes an item and, recursively, what it contains: attributes first, then pins, then child
// items. The indentation grows by one blank per level.
void WriteItem(std::string& out, Item const& item, int depth) {
  Indent(out, depth);
  out += item.graph ? "<graph" : "<node";
  // Id 0 means that the item has none. ReadItem requires an id on nodes that stand at the top
  // level or in a graph, but not on a node inside a pin.
  if (item.id) {
    out += " id=\"";
    SceneText::AppendNumber(out, item.id);
    out += '"';
  }
  out += " type=\"";
  SceneText::AppendNumber(out, item.type);
  out += "\" name=\"";
  EscapeAttr(out, item.name);
  out += "\" x=\"";
  SceneText::AppendNumber(out, item.position.x);
  out += "\" y=\"";
  SceneText::AppendNumber(out, item.position.y);
  out += "\" flags=\"";
  SceneText::AppendNumber(out, item.flags);
  out += '"';
  if (item.graph) {
    out += " viewX=\"";
    SceneText::AppendNumber(out, item.view_center.x);
    out += "\" viewY=\"";
    SceneText::AppendNumber(out, item.view_center.y);
    out += '"';
  }
  if (item.attributes.empty() && item.pins.empty() && item.items.empty()) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  for (Attribute const& a : item.attributes) WriteAttribute(out, a, depth + 1);
  for (Pin const& p : item.pins) WritePin(out, p, depth + 1);
  for (std::unique_ptr<Item> const& child : item.items) WriteItem(out, *child, depth + 1);
  Indent(out, depth);
  out += item.graph ? "</graph>\n" : "</node>\n";
}

// ---------------------------------------------------------------- reading

// Deeper nesting than any scene has; a text past it is refused rather than
// recursed into.
constexpr int kMaxDepth = 256;

// State of one read, shared by the recursive methods below. They return false as soon as something
// is wrong, with the reason in `error`. Ids and links are only collected on the way, because a
// link may name a node that comes later in the text; Scene::Read compares them once all items are
// in.
struct Reader {
  std::string error;
  int depth = 0;
  std::unordered_set<uint32_t> free_ids;
  std::vector<uint32_t> links;

  // Keeps the first message, which is the most specific one. It always returns false so that
  // callers can write return Fail(...).
  bool Fail(std::string what) {
    if (error.empty()) error = std::move(what);
    return false;
  }

  // Reads one numeric XML attribute into `out`. A missing optional attribute counts as success and
  // leaves `out` untouched, so the field keeps its default; one that is present but malformed
  // fails even when optional.
  template <typename T>
  bool Number(pugi::xml_node node, char const* name, T& out, bool required) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) return !required || Fail(std::string("missing ") + name + " on <" + node.name() + ">");
    std::vector<T> v;
    char const* s = a.value();
    // The size check catches what ReadNumbers accepts: an empty value gives 0 numbers and "1 2"
    // gives 2.
    if (!SceneText::ReadNumbers(s, s + std::strlen(s), v) || v.size() != 1)
      return Fail(std::string("bad ") + name + " \"" + s + "\" on <" + node.name() + ">");
    out = v[0];
    return true;
  }

  // Fills `a` from an <attr> element. The type must be read first, as it decides how the text is
  // parsed and which of the value vectors receives it.
  bool ReadAttribute(pugi::xml_node e, Attribute& a) {
    if (!Number(e, "id", a.id, true) || !Number(e, "type", a.type, true)) return false;
    a.name = e.attribute("name").value();
    a.array = std::strcmp(e.attribute("array").value(), "true") == 0;
    int components = Attribute::Components(a.type);
    // Must come before the switch: the remainders and divisions there use components as divisor.
    if (components == 0) return Fail("unknown attribute type " + std::to_string(a.type));
    char const* text = e.text().get();
    char const* end = text + std::strlen(text);
    size_t count = 0;
    switch (a.type) {
      case AT_FILENAME:
      case AT_STRING:
        if (a.array) {
          for (pugi::xml_node item : e.children("item")) a.strings.push_back(item.text().get());
        } else {
          // Empty text is pushed as well, so a single string attribute always has exactly one
          // value. That is why the string types can return without the count check at the end.
          a.strings.push_back(text);
        }
        return true;
      case AT_BOOL: {
        // Takes one blank-separated word per round. Both true/false and 1/0 are understood, though
        // WriteAttribute produces only the words.
        for (char const* p = text; p < end;) {
          while (p < end && std::strchr(" \t\n\r", *p)) ++p;
          if (p == end) break;
          char const* q = p;
          while (q < end && !std::strchr(" \t\n\r", *q)) ++q;
          std::string word(p, q);
          if (word == "true" || word == "1")
            a.ints.push_back(1);
          else if (word == "false" || word == "0")
            a.ints.push_back(0);
          else
            return Fail("bad bool \"" + word + "\" in attribute " + std::to_string(a.id));
          p = q;
        }
        count = a.ints.size();
        break;
      }
      case AT_INT:
      case AT_INT2:
      case AT_INT3:
      case AT_INT4:
        if (!SceneText::ReadNumbers(text, end, a.ints)) return Fail("bad number in attribute " + std::to_string(a.id));
        // Seven numbers for AT_INT3 leave a remainder of 1 and are refused, rather than dropping
        // the last number.
        if (a.ints.size() % components) return Fail("incomplete value in attribute " + std::to_string(a.id));
        count = a.ints.size() / components;
        break;
      case AT_FLOAT:
      case AT_FLOAT2:
      case AT_FLOAT3:
      case AT_FLOAT4:
      case AT_MATRIX:
        if (!SceneText::ReadNumbers(text, end, a.floats))
          return Fail("bad number in attribute " + std::to_string(a.id));
        if (a.floats.size() % components) return Fail("incomplete value in attribute " + std::to_string(a.id));
        count = a.floats.size() / components;
        break;
      case AT_BYTE:
        if (!SceneText::ReadHex(text, end, a.bytes)) return Fail("bad bytes in attribute " + std::to_string(a.id));
        count = a.bytes.size();
        break;
    }
    // Arrays may be empty or of any length. A single attribute with empty numeric text has count 0
    // and fails here, as does a single AT_BYTE with two bytes.
    if (!a.array && count != 1) return Fail("attribute " + std::to_string(a.id) + " needs one value");
    return true;
  }

  // Reads a node or graph with everything below it. `free` is true for items at the top level or
  // in a graph, and false for a node inside a pin, which needs no id and cannot be the target of a
  // link.
  bool ReadItem(pugi::xml_node e, Item& item, bool free) {
    // Counts the level up on entry and down again on every way out, including the many early
    // returns.
    struct Nest {
      int& d;
      explicit Nest(int& depth) : d(++depth) {}
      ~Nest() { --d; }
    } nest(depth);
    // Nodes inside pins count as levels too, since ReadPin comes back through ReadItem. Level 256
    // is still read, level 257 is refused.
    if (depth > kMaxDepth) return Fail("items nested deeper than " + std::to_string(kMaxDepth));
    item.graph = std::strcmp(e.name(), "graph") == 0;
    if (!Number(e, "type", item.type, true)) return false;
    if (free && !item.graph) {
      if (!Number(e, "id", item.id, true)) return false;
      // insert reports false for an id already present. Zero is refused because it stands for
      // "none" elsewhere, as in the document's render_target.
      if (item.id == 0 || !free_ids.insert(item.id).second)
        return Fail("duplicate or zero node id " + std::to_string(item.id));
    }
    item.name = e.attribute("name").value();
    if (!Number(e, "x", item.position.x, false) || !Number(e, "y", item.position.y, false) ||
        !Number(e, "flags", item.flags, false))
      return false;
    if (item.graph &&
        (!Number(e, "viewX", item.view_center.x, false) || !Number(e, "viewY", item.view_center.y, false)))
      return false;
    for (pugi::xml_node c : e.children()) {
      // Passes over text and other non-element nodes between the children.
      if (c.type() != pugi::node_element) continue;
      char const* name = c.name();
      if (std::strcmp(name, "attr") == 0) {
        item.attributes.emplace_back();
        // The reference to the new last element stays valid during the call, because nested items
        // are read into vectors of their own.
        if (!ReadAttribute(c, item.attributes.back())) return false;
      } else if (std::strcmp(name, "pin") == 0 && !item.graph) {
        item.pins.emplace_back();
        if (!ReadPin(c, item.pins.back())) return false;
      } else if ((std::strcmp(name, "node") == 0 || std::strcmp(name, "graph") == 0) && item.graph) {
        item.items.push_back(std::make_unique<Item>());
        if (!ReadItem(c, *item.items.back(), true)) return false;
      }
      // Anything else belongs to a later format and is skipped.
    }
    return true;
  }

  // Reads a pin in one of the three forms WritePin produces. Index and id are optional, but a name
  // or a nonzero id must be there to identify it. A link attribute takes precedence over a nested
  // node.
  bool ReadPin(pugi::xml_node e, Pin& pin) {
    if (!Number(e, "index", pin.index, false) || !Number(e, "id", pin.id, false)) return false;
    pin.name = e.attribute("name").value();
    if (pin.name.empty() && pin.id == 0) return Fail("pin without name or id");
    if (e.attribute("link")) {
      if (!Number(e, "link", pin.link, true)) return false;
      pin.kind = Pin::kLink;
      // Only remembered here; the target may not have been read yet.
      links.push_back(pin.link);
      return true;
    }
    if (pugi::xml_node n = e.child("node")) {
      pin.kind = Pin::kInternal;
      pin.internal = std::make_unique<Item>();
      return ReadItem(n, *pin.internal, false);
    }
    pin.kind = Pin::kEmpty;
    return true;
  }
};

}  // namespace

// Builds the whole text in memory. The output has the shape Read expects: the format number on the
// root element, then the items in document order. A render_target of 0 means none and is left out.
std::string Write(Document const& doc) {
  std::string out;
  out.reserve(4096);
  out += "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<";
  out += kRootElement;
  out += " format=\"";
  SceneText::AppendNumber(out, kFormatVersion);
  out += "\" version=\"";
  SceneText::AppendNumber(out, doc.version);
  out += '"';
  if (doc.render_target) {
    out += " renderTarget=\"";
    SceneText::AppendNumber(out, doc.render_target);
    out += '"';
  }
  if (doc.items.empty()) {
    out += "/>\n";
    return out;
  }
  out += ">\n";
  for (std::unique_ptr<Item> const& item : doc.items) WriteItem(out, *item, 1);
  out += "</";
  out += kRootElement;
  out += ">\n";
  return out;
}

// Parses the text, checks the root element and format, reads the items, and finally verifies the
// references between them. `doc` is reset at the start, and again when an item or reference turns
// out bad, so no half-read scene is left behind. `error` is written only on failure.
bool Read(char const* text, size_t size, Document& doc, std::string& error) {
  doc = Document{};
  if (!text) {
    error = "no text";
    return false;
  }
  pugi::xml_document xml;
  // No end-of-line folding and whitespace-only text kept, so that strings
  // read back byte for byte.
  unsigned options = (pugi::parse_default & ~pugi::parse_eol) | pugi::parse_ws_pcdata_single;
  pugi::xml_parse_result parsed = xml.load_buffer(text, size, options, pugi::encoding_utf8);
  if (!parsed) {
    error = std::string("not XML: ") + parsed.description() + " at offset " + std::to_string(parsed.offset);
    return false;
  }
  pugi::xml_node root = xml.document_element();
  if (std::strcmp(root.name(), kRootElement) != 0) {
    error = std::string("not a scene: root element <") + root.name() + ">";
    return false;
  }
  Reader reader;
  int format = 0;
  if (!reader.Number(root, "format", format, true) || !reader.Number(root, "version", doc.version, false) ||
      !reader.Number(root, "renderTarget", doc.render_target, false)) {
    error = reader.error;
    return false;
  }
  // A format newer than this code is refused outright, whereas unknown elements within an accepted
  // format are skipped.
  if (format < 1 || format > kFormatVersion) {
    error = "unsupported scene format " + std::to_string(format);
    return false;
  }
  for (pugi::xml_node c : root.children()) {
    if (c.type() != pugi::node_element) continue;
    if (std::strcmp(c.name(), "node") != 0 && std::strcmp(c.name(), "graph") != 0) continue;
    doc.items.push_back(std::make_unique<Item>());
    if (!reader.ReadItem(c, *doc.items.back(), true)) {
      error = reader.error;
      doc = Document{};
      return false;
    }
  }
  // The target must be a node that stands at the top level or in a graph: ids of graphs and of
  // nodes inside pins are never put into free_ids.
  if (doc.render_target && !reader.free_ids.count(doc.render_target)) {
    error = "render target names unknown node id " + std::to_string(doc.render_target);
    doc = Document{};
    return false;
  }
  // Runs after all items are read so that forward links work: a pin with link="7" may come before
  // the node with id 7.
  for (uint32_t link : reader.links) {
    if (!reader.free_ids.count(link)) {
      error = "link to unknown node id " + std::to_string(link);
      doc = Document{};
      return false;
    }
  }
  return true;
}

}  // namespace Scene
}  // namespace Vorlux
