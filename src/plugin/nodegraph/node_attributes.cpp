/*
 * Turns node attributes into JSON records and back, and describes input pins as JSON. Both
 * attribute directions switch on the attribute type: reading calls the matching typed getter and
 * shapes vectors through Components, while writing reads scalars through a DocumentReader and
 * vectors through VectorValue. In a write, errors gathered in the reader are checked before the
 * value goes to the node, so reading must come first and the ok() check second. Pin records are
 * built one way only, from the engine's pin information and its table of compatible types.
 */
#include "nodegraph/node_attributes.h"

#include <glog/logging.h>

#include <string>
#include <type_traits>

#include <vorlux/info.h>

#include "utils/document_reader.h"
#include "utils/engine_ids.h"

namespace Vorlux {

namespace {

// Turns a null engine string into "", because building a std::string from a null pointer is
// undefined.
char const* Text(char const* text) { return text ? text : ""; }

// Callers pad shorter vectors to four components, and count keeps the padding out of the record:
// count 2 gives x and y only.
Json::Value Components(Vec4<int32_t> const& v, int count) {
  Json::Value out(Json::objectValue);
  out["x"] = v.x;
  out["y"] = v.y;
  if (count > 2) out["z"] = v.z;
  if (count > 3) out["w"] = v.w;
  return out;
}

// Widening each float to double is exact, so the record holds the very value the node had.
Json::Value Components(Vec4<float> const& v, int count) {
  Json::Value out(Json::objectValue);
  out["x"] = static_cast<double>(v.x);
  out["y"] = static_cast<double>(v.y);
  if (count > 2) out["z"] = static_cast<double>(v.z);
  if (count > 3) out["w"] = static_cast<double>(v.w);
  return out;
}

// The value of a vector record: the object under the attribute's name, each
// component read with default 0. A value that is not an object (or null)
// cannot be read component-wise and makes the record bad.
class VectorValue {
 public:
  // value_ refers into the caller's record, so the record must outlive this object. A missing or
  // null value is no error here, and its components then read as 0.
  VectorValue(Json::Value const& record, std::string const& name) : value_(Member(record, name)), reader_(value_) {
    if (!value_.isNull() && !value_.isObject()) error_ = "\"" + name + "\" is not an object with components";
  }
  int Int(char const* key) { return reader_.Int(key, 0); }
  float Float(char const* key) { return reader_.Float(key, 0.0f); }
  // Ask only after the components have been read, since the reader notes a component of the wrong
  // kind when it is read.
  bool ok() const { return error_.empty() && reader_.ok(); }
  // A value of the wrong shape is reported first; otherwise the reader's message gets the quoted
  // attribute name and a dot in front.
  std::string error(std::string const& name) const {
    return error_.empty() ? "\"" + name + "\"." + reader_.error() : error_;
  }

 private:
  // Returns a reference in every case, so the fallback must be a static null value rather than a
  // temporary. The object check comes first because find accepts only an object or null.
  static Json::Value const& Member(Json::Value const& record, std::string const& name) {
    static const Json::Value null_value;
    if (!record.isObject()) return null_value;
    Json::Value const* found = record.find(name.data(), name.data() + name.size());
    return found ? *found : null_value;
  }

  // Must stay declared before reader_, which is initialised from it.
  Json::Value const& value_;
  DocumentReader reader_;
  std::string error_;
};

void LogSkipped(std::string const& name, ApiNode* node, std::string const& problem) {
  LOG(ERROR) << "Skipped attribute record \"" << name << "\" of node \"" << Text(node->name()) << "\": " << problem;
}

}  // namespace

namespace NodeUtils {

// The node is used unchecked. The index serves to look up type, id and name; the value itself is
// then fetched by id.
Json::Value GetAttribute(ApiNode* node, unsigned int index) {
  const AttributeType type = node->attrTypeIx(index);
  const AttributeId id = node->attrIdIx(index);
  const std::string name = Text(node->attrNameIx(index));

  Json::Value record(Json::objectValue);
  record["type"] = type;
  record["name"] = name;
  // The value goes last, so an attribute named "type" or "name" overwrites
  // that member with its value; writing such a record back relies on it.
  switch (type) {
    case AT_BOOL: record[name] = node->getBool(id); break;
    case AT_INT: record[name] = node->getInt(id); break;
    case AT_INT2: {
      Vec2<int32_t> v = node->getInt2(id);
      // The two zeros only fill up the Vec4 and never reach the record.
      record[name] = Components(Vec4<int32_t>{v.x, v.y, 0, 0}, 2);
      break;
    }
    case AT_INT3: {
      Vec3<int32_t> v = node->getInt3(id);
      record[name] = Components(Vec4<int32_t>{v.x, v.y, v.z, 0}, 3);
      break;
    }
    case AT_FLOAT: record[name] = static_cast<double>(node->getFloat(id)); break;
    case AT_FLOAT2: {
      Vec2<float> v = node->getFloat2(id);
      record[name] = Components(Vec4<float>{v.x, v.y, 0, 0}, 2);
      break;
    }
    case AT_FLOAT3: {
      Vec3<float> v = node->getFloat3(id);
      record[name] = Components(Vec4<float>{v.x, v.y, v.z, 0}, 3);
      break;
    }
    case AT_FLOAT4: record[name] = Components(node->getFloat4(id), 4); break;
    case AT_STRING: {
      // Starts as null so that Text can store "" if the call sets no string.
      char const* text = nullptr;
      node->get(id, text);
      record[name] = Text(text);
      break;
    }
    default: break;  // carried as "type" and "name" only
  }
  return record;
}

void SetAttribute(Json::Value const& record, ApiNode* node) {
  // Null counts as nothing to do and stays silent, unlike the other non-objects, which are logged.
  if (record.isNull()) return;
  if (!record.isObject()) {
    LogSkipped("", node, "the record is not an object");
    return;
  }
  DocumentReader reader(record);
  // A record {"type": 7, "name": "type"} reads 7 here; the type is then replaced by AT_INT, and
  // the same member is read again as the value 7.
  int type = reader.Int("type", -1);
  const std::string name = reader.Text("name", "");
  if (!reader.ok()) {
    LogSkipped(name, node, reader.error());
    return;
  }
  if (type == 0 || name.empty()) return;
  // An attribute called "type" has its value in the record's "type" member.
  if (name == "type") type = AT_INT;

  const AttributeId id = node->attrId(name.c_str());
  // Points into name, which therefore must not change while the value is read.
  char const* key = name.c_str();
  // Each value is read in full before anything is written, so a bad record
  // leaves the node as it was.
  switch (type) {
    case AT_BOOL: {
      bool value = reader.Bool(key, false);
      if (reader.ok()) node->set(id, value, false);
      break;
    }
    case AT_INT: {
      int32_t value = reader.Int(key, 0);
      if (reader.ok()) node->set(id, value, false);
      break;
    }
    case AT_FLOAT: {
      float value = reader.Float(key, 0.0f);
      if (reader.ok()) node->set(id, value, false);
      break;
    }
    case AT_STRING: {
      std::string value = reader.Text(key, "");
      // An empty text leaves the attribute as it is, so a record cannot clear a string. After any
      // other text, the reload write is the one set call here that passes true as its last
      // argument.
      if (reader.ok() && !value.empty()) {
        node->set(id, value.c_str(), false);
        // The node reloads its file only when told the path is new.
        node->set(Ids::Attr::kReload, false, true);
      }
      break;
    }
    case AT_INT2:
    case AT_INT3: {
      VectorValue v(record, name);
      // A component left out counts as 0: for AT_INT3, {"x": 3, "y": 4} becomes 3, 4, 0. For
      // AT_INT2 a "z" is not even read, so a bad one does no harm.
      Vec3<int32_t> value{v.Int("x"), v.Int("y"), type == AT_INT3 ? v.Int("z") : 0};
      if (!v.ok()) {
        LogSkipped(name, node, v.error(name));
        return;
      }
      if (type == AT_INT2) {
        node->set(id, Vec2<int32_t>{value.x, value.y}, false);
      } else {
        node->set(id, value, false);
      }
      break;
    }
    case AT_FLOAT2:
    case AT_FLOAT3:
    case AT_FLOAT4: {
      VectorValue v(record, name);
      // The >= comparison needs AT_FLOAT2 to be numbered below AT_FLOAT3 and AT_FLOAT4 above it.
      // Components the type lacks are not read.
      Vec4<float> value{v.Float("x"), v.Float("y"), type >= AT_FLOAT3 ? v.Float("z") : 0.0f,
                        type == AT_FLOAT4 ? v.Float("w") : 0.0f};
      if (!v.ok()) {
        LogSkipped(name, node, v.error(name));
        return;
      }
      if (type == AT_FLOAT2) {
        node->set(id, Vec2<float>{value.x, value.y}, false);
      } else if (type == AT_FLOAT3) {
        node->set(id, Vec3<float>{value.x, value.y, value.z}, false);
      } else {
        node->set(id, value, false);
      }
      break;
    }
    default: break;  // no value form: 5, 10, 12, 13 and unknown numbers
  }
  // Catches failed scalar reads; the vector cases use a reader of their own and have already
  // logged and returned.
  if (!reader.ok()) LogSkipped(name, node, reader.error());
}

}  // namespace NodeUtils

namespace {

// Any c above 1 selects z, so callers must keep c within 0 to 2.
template <typename T>
Json::Value Component(Vec4<T> const& v, uint32_t c) {
  T value = c == 0 ? v.x : c == 1 ? v.y : v.z;
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else {
    return value;
  }
}

// "min", "max", "sld_min", "sld_max" per component: "x" always, "y" and "z"
// as far as the component count goes (at most three).
template <typename Info>
void WriteRanges(Json::Value& record, Info const& info) {
  static char const* const kAxes[] = {"x", "y", "z"};
  for (uint32_t c = 0; c < 3; ++c) {
    // With mDimCount 2, x and y are written and the loop stops at c = 2. A count of 0 still gives
    // x.
    if (c > 0 && info.mDimCount <= c) break;
    char const* axis = kAxes[c];
    record["min"][axis] = Component(info.mMinValue, c);
    record["max"][axis] = Component(info.mMaxValue, c);
    record["sld_min"][axis] = Component(info.mSliderMinValue, c);
    record["sld_max"][axis] = Component(info.mSliderMaxValue, c);
  }
}

}  // namespace

Json::Value GetPinInfo(ApiNode* node, unsigned int index, bool full) {
  Json::Value record(Json::objectValue);
  record["name"] = Text(node->pinNameIx(index));
  if (!full) return record;

  // May be null: the record then ends after "label", which is empty, and "node_ids".
  ApiPinInfo const* info = node->pinInfoIx(index);
  const PinType pin_type = node->pinTypeIx(index);
  NodeGraphType const* graph_types = nullptr;
  size_t graph_type_count = 0;
  NodeType const* node_types = nullptr;
  size_t node_type_count = 0;
  // Fills both pointers and both counts by reference; only the node types go into the record.
  ApiInfo::getCompatibleTypes(pin_type, graph_types, graph_type_count, node_types, node_type_count);

  record["label"] = Text(info ? info->mLabel : nullptr);
  Json::Value node_ids;  // null when nothing may be linked
  for (size_t i = 0; i < node_type_count; ++i) node_ids.append(node_types[i]);
  record["node_ids"] = node_ids;
  if (!info) return record;

  // The pin type decides which part of info is read, so each case must stay with its own member.
  switch (pin_type) {
    case PT_BOOL:
      record["type"] = "bool";
      record["dim"] = 1;
      break;
    case PT_FLOAT:
      record["dim"] = static_cast<int>(info->mFloatInfo.mDimCount);
      record["type"] = "float";
      WriteRanges(record, info->mFloatInfo);
      break;
    case PT_INT:
      record["dim"] = static_cast<int>(info->mIntInfo.mDimCount);
      record["type"] = "int";
      WriteRanges(record, info->mIntInfo);
      break;
    case PT_TRANSFORM:
      record["type"] = "transform";
      record["dim"] = static_cast<int>(info->mTransformInfo.mDimCount);
      break;
    case PT_TEXTURE: record["type"] = "texture"; break;
    case PT_ENUM: {
      record["type"] = "enum";
      Json::Value values;  // null when there are no choices
      for (ApiEnumChoice const& choice : info->mEnumInfo.mChoices) {
        Json::Value entry(Json::objectValue);
        entry["label"] = Text(choice.mLabel);
        entry["value"] = choice.mValue;
        values.append(entry);
      }
      record["values"] = values;
      break;
    }
    // Other pin kinds keep name, label and node_ids but get no "type", which readers of the record
    // must expect.
    default: break;
  }
  return record;
}

}  // namespace Vorlux
