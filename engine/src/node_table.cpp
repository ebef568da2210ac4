// The node-type table. Each node type is a list of rows: pins (id, name,
// label, type, default, ranges, default input) and attributes (id, name,
// type, array flag, default). Pin and attribute ids are the engine's; the
// ones below 400 are those callers rely on, the ones from 400 up are the
// engine's own.
#include "node_table.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>

namespace Vorlux {
namespace detail {
namespace {

// --- pin rows

ApiPinInfo BasePin(PinId id, PinType type, char const* name, char const* label) {
  // Value-initialised, so the info blocks that a row's pin type doesn't use hold defined values
  // instead of garbage. The builders below start from this and fill in just the block that belongs
  // to their type.
  ApiPinInfo p{};
  p.mId = id;
  p.mType = type;
  // The name is kept as a bare pointer and not copied, so it must live as long as the table does.
  // The rows pass string literals, which do; a name built at run time would dangle.
  p.mName = name;
  p.mLabel = label;
  p.mDescription = label;
  // Zero means no default node: no row has type 0, so FindNodeType(0) gives null. Link, Texture
  // and WithNode overwrite it.
  p.mDefaultNodeType = 0;
  p.mStringInfo.mDefaultValue = "";
  return p;
}

ApiPinInfo Bool(PinId id, char const* name, char const* label, bool def) {
  ApiPinInfo p = BasePin(id, PT_BOOL, name, label);
  p.mBoolInfo.mDefaultValue = def;
  return p;
}

ApiPinInfo FloatN(PinId id, char const* name, char const* label, uint32_t dim, Vec4<float> def, float mn, float mx,
                  float smn, float smx) {
  ApiPinInfo p = BasePin(id, PT_FLOAT, name, label);
  p.mFloatInfo.mDimCount = dim;
  p.mFloatInfo.mDefaultValue = def;
  p.mFloatInfo.mMinValue = {mn, mn, mn, mn};
  p.mFloatInfo.mMaxValue = {mx, mx, mx, mx};
  p.mFloatInfo.mSliderMinValue = {smn, smn, smn, smn};
  p.mFloatInfo.mSliderMaxValue = {smx, smx, smx, smx};
  return p;
}

// The default goes into x, which is where PinFloat reads it when nothing is linked. An unlinked
// latitude pin of the sun node therefore yields -37.8.
ApiPinInfo Float(PinId id, char const* name, char const* label, float def, float mn, float mx, float smn, float smx) {
  return FloatN(id, name, label, 1, {def, 0, 0, 0}, mn, mx, smn, smx);
}

// The slider takes the full range here and in Float3, so a pin that needs a shorter slider has to
// be built with FloatN directly.
ApiPinInfo Float2(PinId id, char const* name, char const* label, Vec2<float> def, float mn, float mx) {
  return FloatN(id, name, label, 2, {def.x, def.y, 0, 0}, mn, mx, mn, mx);
}

ApiPinInfo Float3(PinId id, char const* name, char const* label, Vec3<float> def, float mn, float mx) {
  return FloatN(id, name, label, 3, {def.x, def.y, def.z, 0}, mn, mx, mn, mx);
}

// The integer twin of FloatN. The resolution pins call it directly because they need two
// components and a slider that ends at 8192 while values may go up to 65536.
ApiPinInfo IntN(PinId id, char const* name, char const* label, uint32_t dim, Vec4<int32_t> def, int32_t mn, int32_t mx,
                int32_t smn, int32_t smx) {
  ApiPinInfo p = BasePin(id, PT_INT, name, label);
  p.mIntInfo.mDimCount = dim;
  p.mIntInfo.mDefaultValue = def;
  p.mIntInfo.mMinValue = {mn, mn, mn, mn};
  p.mIntInfo.mMaxValue = {mx, mx, mx, mx};
  p.mIntInfo.mSliderMinValue = {smn, smn, smn, smn};
  p.mIntInfo.mSliderMaxValue = {smx, smx, smx, smx};
  return p;
}

// One component, with the slider spanning the full range. PinFloat reads the default of such a pin
// from mIntInfo rather than mFloatInfo, so the month pin gives 3 when it is unlinked.
ApiPinInfo Int(PinId id, char const* name, char const* label, int32_t def, int32_t mn, int32_t mx) {
  return IntN(id, name, label, 1, {def, 0, 0, 0}, mn, mx, mn, mx);
}

// The range comes from the choices, not from the caller, and def isn't checked against them: a row
// must pass the value of one of its choices. An empty list gives the range 0..0, which suits a
// default of 0.
ApiPinInfo Enum(PinId id, char const* name, char const* label, int32_t def, std::vector<ApiEnumChoice> choices) {
  ApiPinInfo p = BasePin(id, PT_ENUM, name, label);
  // The first choice seeds both bounds, so the values need not start at zero or be sorted. The
  // stereo modes 1 and 2 give 1..2; seeding with 0 would have let 0 in.
  int32_t mn = choices.empty() ? 0 : choices.front().mValue;
  int32_t mx = mn;
  for (ApiEnumChoice const& c : choices) {
    mn = std::min(mn, c.mValue);
    mx = std::max(mx, c.mValue);
  }
  // An enum is also described as a one-component integer, in line with ValueNodeTypeFor, which
  // gives it the int value node. The default stands in both blocks and has to agree.
  p.mIntInfo = ApiIntPinInfo{1, {def, 0, 0, 0}, {mn, 0, 0, 0}, {mx, 0, 0, 0}, {mn, 0, 0, 0}, {mx, 0, 0, 0}};
  // Moved only now, because the loop above still had to read the choices; afterwards the parameter
  // must not be used.
  p.mEnumInfo.mChoices = std::move(choices);
  p.mEnumInfo.mDefaultValue = def;
  return p;
}

ApiPinInfo Transform(PinId id, char const* name, char const* label, uint32_t dims) {
  // dims tells a 2D transform from a 3D one; the UV transform of the image nodes passes 2. No
  // default node is set, so the pin starts with type 0.
  ApiPinInfo p = BasePin(id, PT_TRANSFORM, name, label);
  p.mTransformInfo.mDimCount = dims;
  return p;
}

// A pin that takes a node; `defaultNode` is what configureEmptyPins puts there.
ApiPinInfo Link(PinId id, PinType type, char const* name, char const* label, NodeType defaultNode = 0) {
  ApiPinInfo p = BasePin(id, type, name, label);
  p.mDefaultNodeType = defaultNode;
  return p;
}

// A texture pin whose default input is a colour (3 floats) or a float value.
ApiPinInfo Texture(PinId id, char const* name, char const* label, NodeType defaultNode, Vec3<float> def) {
  // The default fills three components even for a float pin, which is why rows for roughness
  // repeat 0.06 three times.
  ApiPinInfo p = BasePin(id, PT_TEXTURE, name, label);
  p.mDefaultNodeType = defaultNode;
  // The component count follows the default node: 1 for the float value node (31), otherwise 3,
  // also when there is no default node (0). This agrees with ValueNodeTypeFor, which maps one
  // texture component to 31 and three to 33. The range is fixed at 0..1 for both value and slider.
  p.mFloatInfo = ApiFloatPinInfo{
      defaultNode == 31 ? 1u : 3u, {def.x, def.y, def.z, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};
  return p;
}

// A value pin whose internal node is not a plain value node.
ApiPinInfo WithNode(ApiPinInfo p, NodeType node) {
  // The pin arrives by value, so this changes a copy and returns it. The daylight's sun direction
  // uses it to keep its three-float description while naming node 47, whose direction
  // ComputedValue works out.
  p.mDefaultNodeType = node;
  return p;
}

// --- attribute rows

ApiAttributeInfo Attr(AttributeId id, AttributeType type, char const* name, bool isArray = false) {
  // Value-initialised like BasePin, so a row that sets no default of its own starts from zeros.
  // For an array row, mType is the type of one element, not of the whole list.
  ApiAttributeInfo a{};
  a.mId = id;
  a.mType = type;
  a.mIsArray = isArray;
  a.mName = name;
  a.mDescription = name;
  a.mDefault.mString = "";
  return a;
}

ApiAttributeInfo AttrBool(AttributeId id, char const* name, bool def) {
  ApiAttributeInfo a = Attr(id, AT_BOOL, name);
  // There is no separate bool default: it is stored as 1 or 0 in the first integer lane, so a
  // reader has to take it from mInt.
  a.mDefault.mInt = {def ? 1 : 0, 0, 0, 0};
  return a;
}

ApiAttributeInfo AttrInt(AttributeId id, char const* name, int32_t def) {
  ApiAttributeInfo a = Attr(id, AT_INT, name);
  a.mDefault.mInt = {def, 0, 0, 0};
  return a;
}

ApiAttributeInfo AttrFloat(AttributeId id, char const* name, float def) {
  ApiAttributeInfo a = Attr(id, AT_FLOAT, name);
  a.mDefault.mFloat = {def, 0, 0, 0};
  return a;
}

ApiAttributeInfo AttrFloat3(AttributeId id, char const* name, Vec3<float> def) {
  ApiAttributeInfo a = Attr(id, AT_FLOAT3, name);
  a.mDefault.mFloat = {def.x, def.y, def.z, 0};
  return a;
}

ApiAttributeInfo AttrString(AttributeId id, char const* name, char const* def = "") {
  ApiAttributeInfo a = Attr(id, AT_STRING, name);
  a.mDefault.mString = def;
  return a;
}

ApiAttributeInfo AttrMatrix(AttributeId id, char const* name) {
  ApiAttributeInfo a = Attr(id, AT_MATRIX, name);
  // Identity rather than the zeros from Attr. A zero matrix would collapse all points and would
  // disagree with the scale of 1 that sits beside it in TransformAttributes.
  a.mDefault.mMatrix = gIdentityMatrixF;
  return a;
}

// Int vectors (2, 4 components) and the byte: the default lives in mInt.
ApiAttributeInfo AttrInts(AttributeId id, AttributeType type, char const* name, Vec4<int32_t> def) {
  // The caller names the type, and it must be one whose default is read from mInt. The channel
  // mask of the image buffer is such a byte: 15 is 1 + 2 + 4 + 8, so all four channels are present
  // by default.
  ApiAttributeInfo a = Attr(id, type, name);
  a.mDefault.mInt = def;
  return a;
}

// Float vectors (2, 4 components).
ApiAttributeInfo AttrFloats(AttributeId id, AttributeType type, char const* name, Vec4<float> def) {
  // Lanes beyond the type's size are passed as zeros: tileSize is an AT_FLOAT2 and gives {1, 1, 0,
  // 0}.
  ApiAttributeInfo a = Attr(id, type, name);
  a.mDefault.mFloat = def;
  return a;
}

// AT_FILENAME is a type of its own, apart from the AT_STRING that the "filename" attributes with
// id 34 use. Swapping one for the other in a row changes the declared type callers see.
ApiAttributeInfo AttrFileName(AttributeId id, char const* name) { return Attr(id, AT_FILENAME, name); }

ApiAttributeInfo AttrArray(AttributeId id, AttributeType type, char const* name) {
  ApiAttributeInfo a = Attr(id, type, name, true);
  // For a list of matrices the default is the identity, as in AttrMatrix; other element types keep
  // the zeros from Attr.
  if (type == AT_MATRIX) a.mDefault.mMatrix = gIdentityMatrixF;
  return a;
}

// --- node rows

NodeTypeDef Node(NodeType type, char const* typeName, char const* defaultName, PinType outType,
                 std::vector<ApiPinInfo> pins, std::vector<ApiAttributeInfo> attrs = {}) {
  NodeTypeDef d;
  d.info.mType = type;
  d.info.mTypeName = typeName;
  d.info.mDefaultName = defaultName;
  d.info.mDescription = defaultName;
  d.info.mOutType = outType;
  // Whether a type is a linker follows from its number alone and no row can set it. Choosing a
  // number for a new type therefore also decides this.
  d.info.mIsLinker = type >= kFirstLinkerNodeType;
  d.pins = std::move(pins);
  d.attrs = std::move(attrs);
  return d;
}

// Sets both fields at once, so a second With around the same row would undo the first, and leaving
// out b resets the behaviour to None. RunTypeEvaluation switches on the two separately: first the
// behaviour, then the dynamic pins.
NodeTypeDef With(NodeTypeDef d, DynamicPins dyn, Behaviour b = Behaviour::None) {
  d.dynamicPins = dyn;
  d.behaviour = b;
  return d;
}

// Lists pin types accepted besides the row's own output type. The output type must not be repeated
// here, since TheTable adds it by itself and the node would then appear twice among the compatible
// types.
NodeTypeDef Feeding(NodeTypeDef d, std::vector<PinType> also) {
  d.alsoFeeds = std::move(also);
  return d;
}

// The range end for distances and positions that have no natural limit, such as camera position or
// clip depth.
constexpr float kBig = 1e10f;

// Pins every kernel shares, in this order.
std::vector<ApiPinInfo> KernelPins(std::vector<ApiPinInfo> own) {
  std::vector<ApiPinInfo> pins = {
      Int(108, "maxSamples", "Max. samples", 5000, 1, 1000000),
      Float(144, "rayEpsilon", "Ray epsilon", 0.0001f, 0.000001f, 1000, 0.000001f, 0.1f),
      Float(50, "filterSize", "Filter size", 1.2f, 1, 8, 1, 8),
      Bool(2, "alphaChannel", "Alpha channel", false),
      Bool(3, "alphaShadows", "Alpha shadows", true),
  };
  // The shared pins come first, so a kernel's own pins start at index 5. The PMC kernel, with nine
  // of its own, ends up with 14.
  pins.insert(pins.end(), own.begin(), own.end());
  return pins;
}

// Pins every material shares after its own.
std::vector<ApiPinInfo> MaterialPins(std::vector<ApiPinInfo> own) {
  std::vector<ApiPinInfo> pins = std::move(own);
  std::vector<ApiPinInfo> common = {
      Texture(18, "bump", "Bump", 0, {0, 0, 0}),
      Texture(119, "normal", "Normal", 0, {0, 0, 0}),
      Link(34, PT_DISPLACEMENT, "displacement", "Displacement"),
      Texture(125, "opacity", "Opacity", 31, {1, 1, 1}),
      Bool(218, "smooth", "Smooth", false),
  };
  // The reverse of KernelPins: a material's own pins come first, so the index of a shared pin
  // depends on the material. Opacity is at index 4 in the diffuse material (one own pin) but at 6
  // in the glossy one (three), so it should be looked up by id.
  pins.insert(pins.end(), common.begin(), common.end());
  return pins;
}

// The ids 34 and 124 are the same as for the file and reload attributes of the mesh row. The image
// buffer and the image tiles don't use this list, since their pixels come from other attributes.
std::vector<ApiAttributeInfo> ImageAttributes() { return {AttrString(34, "filename"), AttrBool(124, "reload", false)}; }

// Shared by the five image nodes, so a change here reaches all of them. The defaults for power (1)
// and gamma (2.2) equal those of Preview::TextureLook.
std::vector<ApiPinInfo> ImagePins() {
  return {
      Float(138, "power", "Power", 1, 0, 1000, 0, 1),
      Float(57, "gamma", "Gamma", 2.2f, 0.1f, 8, 0.1f, 8),
      Bool(83, "invert", "Invert", false),
      Transform(243, "transform", "UV transform", 2),
  };
}

// The three attributes describe one transform, and their defaults agree: an identity matrix has
// columns of length 1 and a zero last column. UpdateTransform keeps them in step later and does
// nothing if one is missing, so a row needs the whole set. Writing a scale of {2, 2, 2}, for
// example, stretches the three matrix columns to length 2.
std::vector<ApiAttributeInfo> TransformAttributes() {
  return {AttrMatrix(171, "transform"), AttrFloat3(139, "scale", {1, 1, 1}), AttrFloat3(172, "translation", {0, 0, 0})};
}

// Rows are made once, for TheTable. Each type number may appear in one row only: the lookup maps
// are keyed by it, and a later row would hide an earlier one. The order of pins within a row
// matters, since callers may go by index; the order of the rows decides which name an id gets when
// rows disagree.
std::vector<NodeTypeDef> BuildTable() {
  // These values start at 1, so a zero is outside the range that Enum derives for the stereo mode
  // pin.
  std::vector<ApiEnumChoice> stereoModes = {{"Off-axis", 1}, {"Parallel", 2}};
  std::vector<ApiEnumChoice> stereoOutputs = {
      {"Disabled", 0}, {"Left", 1}, {"Right", 2}, {"Side by side", 3}, {"Anaglyph", 4}};

  std::vector<NodeTypeDef> t;

  // Geometry.
  t.push_back(
      With(Node(1, "VORLUX_MESH", "Mesh", PT_GEOMETRY, {},
                {AttrString(34, "filename"), AttrBool(124, "reload", false), AttrArray(189, AT_INT, "verticesPerPoly"),
                 AttrArray(190, AT_FLOAT3, "vertices"), AttrArray(120, AT_INT, "vertexIndices"),
                 AttrArray(80, AT_FLOAT3, "normals"), AttrArray(115, AT_INT, "normalIndices"),
                 AttrArray(184, AT_FLOAT3, "uvs"), AttrArray(119, AT_INT, "uvIndices"),
                 AttrArray(114, AT_INT, "polygonMaterials"), AttrArray(63, AT_STRING, "materialNames"),
                 AttrBool(40, "smoothNormals", true), AttrFloat(41, "smoothAngle", 30), AttrInt(161, "subdLevel", 0),
                 AttrFloat(163, "subdSharpness", 0), AttrInt(153, "subdBoundaryInterpolation", 3),
                 AttrInt(162, "subdScheme", 1), AttrInt(280, "idBase", 0)}),
           DynamicPins::None, Behaviour::Mesh));
  // The geometry pin is the one static pin, so UpdateMaterialSlots puts the slot inputs from index
  // 1 on: a mesh with three distinct slot names gives the map four pins. A further static pin
  // would shift them all by one.
  t.push_back(With(Node(2, "VORLUX_MATERIAL_MAP", "Material map", PT_GEOMETRY,
                        {Link(59, PT_GEOMETRY, "geometry", "Geometry")}, {AttrInt(280, "idBase", 0)}),
                   DynamicPins::MaterialSlots));
  // This row must have no static pins. UpdateInputCount compares inputCount with the number of all
  // pins and removes from the end, so a static pin would be counted as an input. The default count
  // of 1 stands for a single pin, "input1".
  t.push_back(With(Node(3, "VORLUX_GEOMETRY_GROUP", "Geometry group", PT_GEOMETRY, {}, {AttrInt(113, "inputCount", 1)}),
                   DynamicPins::InputCountAttribute));
  t.push_back(Node(
      5, "VORLUX_SCATTER", "Scatter", PT_GEOMETRY, {Link(59, PT_GEOMETRY, "geometry", "Geometry")},
      {AttrArray(170, AT_MATRIX, "transforms"), AttrArray(279, AT_INT, "instanceIds"), AttrInt(280, "idBase", 0)}));

  // Triangles and quads over one vertex list; faces are counted triangles
  // first, then quads.
  t.push_back(Node(
      42, "VORLUX_COMPACT_MESH", "Compact mesh", PT_GEOMETRY, {},
      {AttrArray(190, AT_FLOAT3, "vertices"), AttrArray(440, AT_INT3, "triangles"), AttrArray(441, AT_INT4, "quads"),
       AttrArray(442, AT_BOOL, "faceVisibility"), AttrArray(443, AT_FLOAT, "vertexWeights")}));

  // Value nodes: what a value pin's internal node is.
  t.push_back(Feeding(Node(9, "VORLUX_INT_VALUE", "Int value", PT_INT, {}, {[] {
                             // Three integers rather than the one AttrInt would give, so that the
                             // same node can serve pins with several components, such as the two
                             // of a resolution. The default stays at zero.
                             ApiAttributeInfo a = Attr(185, AT_INT3, "value");
                             return a;
                           }()}),
                      {PT_ENUM}));
  // The value sits under id 185, as it does in the int, float, colour and string rows, so one
  // lookup works for them all. The transform value node is the exception, with its matrix, scale
  // and translation.
  t.push_back(Node(11, "VORLUX_BOOL_VALUE", "Bool value", PT_BOOL, {}, {AttrBool(185, "value", false)}));
  t.push_back(
      Feeding(Node(31, "VORLUX_FLOAT_VALUE", "Float value", PT_FLOAT, {}, {AttrFloat3(185, "value", {0, 0, 0})}),
              {PT_TEXTURE}));
  // Its output is a texture, so it fits texture pins alone. The float value node above outputs a
  // float and reaches texture pins through Feeding.
  t.push_back(
      Node(33, "VORLUX_RGB_COLOR", "RGB color", PT_TEXTURE, {}, {AttrFloat3(185, "value", {0.7f, 0.7f, 0.7f})}));
  t.push_back(Node(84, "VORLUX_STRING_VALUE", "String value", PT_STRING, {}, {AttrString(185, "value")}));
  // Holds the same attributes as the 2D, 3D and UV transforms below; this is the type
  // ValueNodeTypeFor returns for a transform pin.
  t.push_back(With(Node(67, "VORLUX_TRANSFORM_VALUE", "Transform value", PT_TRANSFORM, {}, TransformAttributes()),
                   DynamicPins::None, Behaviour::Transform));

  // Transforms.
  t.push_back(With(Node(27, "VORLUX_2D_TRANSFORM", "2D transform", PT_TRANSFORM, {}, TransformAttributes()),
                   DynamicPins::None, Behaviour::Transform));
  // The scale is a pin here and not an attribute, so it can be fed by another node and
  // UpdateTransform has no part in it. The lower bound of 0.0001 keeps zero and negative scales
  // out of the declared range.
  t.push_back(Node(28, "VORLUX_SCALE_TRANSFORM", "Scale transform", PT_TRANSFORM,
                   {Float3(410, "scale", "Scale", {1, 1, 1}, 0.0001f, 10000)}));
  t.push_back(With(Node(29, "VORLUX_3D_TRANSFORM", "3D transform", PT_TRANSFORM, {}, TransformAttributes()),
                   DynamicPins::None, Behaviour::Transform));
  t.push_back(With(Node(66, "VORLUX_UV_TRANSFORM", "UV transform", PT_TRANSFORM, {}, TransformAttributes()),
                   DynamicPins::None, Behaviour::Transform));

  // Textures.
  t.push_back(Node(34, "VORLUX_IMAGE_TEXTURE", "Image texture", PT_TEXTURE, ImagePins(), ImageAttributes()));
  t.push_back(Node(35, "VORLUX_ALPHA_IMAGE", "Alpha image", PT_TEXTURE, ImagePins(), ImageAttributes()));
  t.push_back(Node(36, "VORLUX_FLOAT_IMAGE", "Float image", PT_TEXTURE, ImagePins(), ImageAttributes()));
  // An image handed over as pixel data instead of a file. "type" is the
  // pixel layout: 0 bytes in "pixels", 1 floats in "hdrPixels"; "channels"
  // is a mask of the channels present (1 R, 2 G, 4 B, 8 A); "region" (x, y,
  // width, height) is the valid part, all of it when its size is zero.
  t.push_back(Node(40, "VORLUX_IMAGE_BUFFER", "Image buffer", PT_TEXTURE, ImagePins(),
                   {AttrInts(428, AT_INT2, "size", {0, 0, 0, 0}), AttrInt(429, "type", 0),
                    AttrInts(430, AT_BYTE, "channels", {15, 0, 0, 0}), AttrArray(431, AT_BYTE, "pixels"),
                    AttrArray(432, AT_FLOAT4, "hdrPixels"), AttrInts(433, AT_INT4, "region", {0, 0, 0, 0}),
                    AttrFloats(434, AT_FLOAT4, "borderColor", {0, 0, 0, 0})}));
  // One image file per UV tile: "tileFiles[i]" covers tile "tileCoords[i]",
  // or the tiles follow "filePattern", where "%u" and "%v" stand for the
  // tile's numbers. The
  // layers of multi-layer files are known only once a file is read, so the
  // layer pin starts without choices.
  {
    std::vector<ApiPinInfo> pins = ImagePins();
    // Without choices, Enum gives the range 0..0, with layer 0 as the default. The pin id 428
    // doesn't clash with the attribute id 428 of the image buffer: pins and attributes are
    // numbered separately.
    pins.push_back(Enum(428, "layer", "Layer", 0, {}));
    t.push_back(Node(41, "VORLUX_IMAGE_TILES", "Image tiles", PT_TEXTURE, pins,
                     {AttrFileName(435, "filePattern"), AttrArray(436, AT_FILENAME, "tileFiles"),
                      AttrArray(437, AT_INT2, "tileCoords"), AttrFloats(438, AT_FLOAT2, "tileSize", {1, 1, 0, 0}),
                      AttrArray(439, AT_FLOAT2, "tileOffsets")}));
  }
  // The daylight sky seen along the lookup direction. Its sun pin takes a
  // sun-direction node, a kind this engine has none of (the daylight's sun
  // node is a float vector), so nothing is compatible with it.
  t.push_back(
      Node(43, "VORLUX_SKY_TEXTURE", "Sky texture", PT_TEXTURE,
           {Link(429, PT_SUN_DIRECTION, "sun", "Sun"), Float(246, "turbidity", "Sky turbidity", 2.2f, 2, 15, 2, 6.5f),
            Float(138, "power", "Power", 1, 0, 1000, 0, 1)}));
  // Pin 57 has a different name and default here than in ImagePins: "colorGamma" and 1 instead of
  // "gamma" and 2.2. PinIdName still gives P_GAMMA, because the image rows come earlier.
  t.push_back(Node(51, "VORLUX_COLOR_CORRECTION", "Color correction", PT_TEXTURE,
                   {Texture(240, "texture", "Texture", 33, {0.7f, 0.7f, 0.7f}),
                    Float(57, "colorGamma", "Gamma", 1, 0.1f, 8, 0.1f, 8)}));
  t.push_back(
      Node(80, "VORLUX_TEXTURE_LAYER", "Texture layer", PT_TEXTURE,
           {Texture(240, "texture", "Texture", 0, {0, 0, 0}), Float(411, "strength", "Strength", 1, 0, 1, 0, 1)}));
  // The one node type that fits the displacement pin which MaterialPins adds to each material.
  t.push_back(Node(
      38, "VORLUX_DISPLACEMENT", "Displacement", PT_DISPLACEMENT,
      {Texture(240, "texture", "Texture", 0, {0, 0, 0}), Float(412, "amount", "Height", 0.001f, 0, 1000, 0, 0.1f)}));

  // Materials (the seven-character prefix "VORLUX_" is what callers strip).
  t.push_back(Node(16, "VORLUX_MAT_GLOSSY", "Glossy material", PT_MATERIAL,
                   MaterialPins({Texture(30, "diffuse", "Diffuse", 33, {0.7f, 0.7f, 0.7f}),
                                 Texture(222, "roughness", "Roughness", 31, {0.06f, 0.06f, 0.06f}),
                                 Texture(413, "specular", "Specular", 31, {1, 1, 1})})));
  t.push_back(Node(17, "VORLUX_MAT_DIFFUSE", "Diffuse material", PT_MATERIAL,
                   MaterialPins({Texture(30, "diffuse", "Diffuse", 33, {0.7f, 0.7f, 0.7f})})));
  // The one material without pin 30, so code that looks for a diffuse pin must cope with finding
  // none here.
  t.push_back(Node(18, "VORLUX_MAT_SPECULAR", "Specular material", PT_MATERIAL,
                   MaterialPins({Texture(145, "reflection", "Reflection", 33, {1, 1, 1}),
                                 Texture(245, "transmission", "Transmission", 33, {1, 1, 1}),
                                 Float(414, "index", "Index of refraction", 1.45f, 1, 8, 1, 3)})));
  t.push_back(Node(19, "VORLUX_MAT_METALLIC", "Metallic material", PT_MATERIAL,
                   MaterialPins({Texture(30, "diffuse", "Diffuse", 33, {0.7f, 0.7f, 0.7f}),
                                 Texture(222, "roughness", "Roughness", 31, {0.06f, 0.06f, 0.06f})})));
  t.push_back(Node(20, "VORLUX_MAT_TOON", "Toon material", PT_MATERIAL,
                   MaterialPins({Texture(30, "diffuse", "Diffuse", 33, {0.7f, 0.7f, 0.7f})})));
  // The label says "Albedo", and "Base" for the layered material, but id 30 and the name "diffuse"
  // are those of the other materials. Lookups by id or name work across them; lookups by label
  // don't.
  t.push_back(Node(120, "VORLUX_MAT_UNIVERSAL", "Universal material", PT_MATERIAL,
                   MaterialPins({Texture(30, "diffuse", "Albedo", 33, {0.7f, 0.7f, 0.7f}),
                                 Texture(222, "roughness", "Roughness", 31, {0.06f, 0.06f, 0.06f})})));
  t.push_back(Node(121, "VORLUX_MAT_LAYERED", "Layered material", PT_MATERIAL,
                   MaterialPins({Texture(30, "diffuse", "Base", 33, {0.7f, 0.7f, 0.7f})})));

  // Cameras.
  t.push_back(Node(13, "VORLUX_THIN_LENS_CAMERA", "Thin lens camera", PT_CAMERA,
                   {Bool(127, "orthographic", "Orthographic", false),
                    Float(53, "fov", "Field of view", 39.6f, 0.0001f, 180, 1, 180),
                    Float(209, "scale", "Scale of view", 17.6f, 0.0001f, kBig, 0.001f, 100),
                    Float2(95, "lensShift", "Lens shift", {0, 0}, -4, 4),
                    Bool(130, "perspectiveCorrection", "Perspective correction", false),
                    Float(132, "pixelAspectRatio", "Pixel aspect ratio", 1, 0.1f, 10, 0.5f, 2),
                    Float(116, "nearClipDepth", "Near clip depth", 0, 0, kBig, 0, 10),
                    Float(8, "aperture", "Aperture", 0, 0, 100, 0, 1),
                    Float(9, "apertureAspectRatio", "Aperture aspect ratio", 1, 0.1f, 10, 0.1f, 10),
                    Float(10, "apertureEdge", "Aperture edge", 1, 1, 3, 1, 3),
                    Float(35, "distortion", "Distortion", 0, 0, 1, 0, 1),
                    Bool(12, "autofocus", "Auto-focus", true),
                    Float(51, "focalDepth", "Focal depth", 1.118f, 0, kBig, 0, 100),
                    Float3(133, "pos", "Position", {0, 0.5f, 1}, -kBig, kBig),
                    Float3(235, "target", "Target", {0, 0, 0}, -kBig, kBig),
                    Float3(248, "up", "Up-vector", {0, 1, 0}, -1, 1),
                    Enum(227, "stereoMode", "Stereo mode", 1, stereoModes),
                    Enum(228, "stereoOutput", "Stereo output", 0, stereoOutputs),
                    Float(224, "stereoDist", "Eye distance", 0.065f, 0, 1, 0, 0.2f),
                    Float3(93, "leftFilter", "Left filter", {1, 0, 0.812f}, 0, 1),
                    Float3(200, "rightFilter", "Right filter", {0, 1, 0.188f}, 0, 1)}));
  // Position, target, up-vector, near clip, stereo output, eye distance and the two filters have
  // the same ids as in the thin lens row, so code that moves a camera can treat both alike.
  // Position and target also share their defaults, {0, 0.5, 1} and the origin; their distance, the
  // root of 0.25 + 1, is the 1.118 of the thin lens focal depth.
  t.push_back(
      Node(62, "VORLUX_PANORAMIC_CAMERA", "Panoramic camera", PT_CAMERA,
           {Enum(20, "cameraMode", "Camera mode", 0, {{"Spherical", 0}, {"Cylindrical", 1}, {"Cube map", 2}}),
            Float(54, "fovx", "Horizontal field of view", 360, 1, 360, 1, 360),
            Float(55, "fovy", "Vertical field of view", 180, 1, 180, 1, 180),
            Float(116, "nearClipDepth", "Near clip depth", 0, 0, kBig, 0, 10),
            Float3(133, "pos", "Position", {0, 0.5f, 1}, -kBig, kBig),
            Float3(235, "target", "Target", {0, 0, 0}, -kBig, kBig), Float3(248, "up", "Up-vector", {0, 1, 0}, -1, 1),
            Enum(228, "stereoOutput", "Stereo output", 0, stereoOutputs),
            Float(224, "stereoDist", "Eye distance", 0.065f, 0, 1, 0, 0.2f),
            Float(225, "stereoDistFalloff", "Eye distance falloff", 1, 0.001f, 1, 0.001f, 1),
            Float(226, "blackoutLat", "Pano blackout latitude", 90, 1, 90, 1, 90),
            Float3(93, "leftFilter", "Left filter", {1, 0, 0.812f}, 0, 1),
            Float3(200, "rightFilter", "Right filter", {0, 1, 0.188f}, 0, 1)}));

  // Environments.
  t.push_back(Node(
      14, "VORLUX_DAYLIGHT_ENVIRONMENT", "Daylight environment", PT_ENVIRONMENT,
      {WithNode(Float3(231, "sundir", "Sun direction", {0, 1, 0}, -1, 1), 47),
       Float(246, "turbidity", "Sky turbidity", 2.2f, 2, 15, 2, 6.5f), Float(138, "power", "Power", 1, 0, 1000, 0, 1),
       Float(120, "northoffset", "North offset", 0, -1, 1, -1, 1),
       Enum(114, "model", "Daylight model", 1, {{"Old", 0}, {"Preetham", 1}, {"Hosek-Wilkie", 2}}),
       Float3(217, "skyColor", "Sky color", {0.05f, 0.3f, 1}, 0, 1),
       Float3(232, "sunsetColor", "Sunset color", {0.6f, 0.12f, 0.02f}, 0, 1),
       Float(233, "sunSize", "Sun size", 1, 0.1f, 30, 0.1f, 30),
       Float3(331, "groundColor", "Ground color", {0.3f, 0.3f, 0.3f}, 0, 1),
       Texture(240, "texture", "Texture", 0, {1, 1, 1}), Bool(79, "importanceSampling", "Importance sampling", true)}));
  // No light from anywhere: nothing to set.
  t.push_back(Node(44, "VORLUX_BLACK_ENVIRONMENT", "Black environment", PT_ENVIRONMENT, {}));
  // Unlike the daylight's texture pin, this one names a colour node as its default, with white as
  // its value.
  t.push_back(Node(37, "VORLUX_TEXTURE_ENVIRONMENT", "Texture environment", PT_ENVIRONMENT,
                   {Texture(240, "texture", "Texture", 33, {1, 1, 1}), Float(138, "power", "Power", 1, 0, 1000, 0, 1),
                    Bool(79, "importanceSampling", "Importance sampling", true)}));
  // ComputedValue reads these six pins by id, so the ids must stay in step with it. With the
  // defaults, 20 March is day 59 + 20 = 79, which puts the declination near -0.8 degrees. The
  // solar hour is 10 - 10 + 144.9 / 15 = 9.66 and the hour angle (9.66 - 12) * 15 = -35.1 degrees,
  // a morning sun in the east.
  t.push_back(With(
      Node(47, "VORLUX_SUN_DIRECTION", "Sun direction", PT_FLOAT,
           {Float(91, "latitude", "Latitude", -37.8f, -90, 90, -90, 90),
            Float(99, "longitude", "Longitude", 144.9f, -180, 180, -180, 180), Int(115, "month", "Month", 3, 1, 12),
            Int(27, "day", "Day", 20, 1, 31), Float(75, "hour", "Local time", 10, 0, 24, 0, 24),
            Int(67, "gmtOffset", "Time zone (GMT offset)", 10, -12, 12)}),
      DynamicPins::None, Behaviour::SunDirection));

  // Imager, post-processing, film.
  t.push_back(
      Node(15, "VORLUX_CAMERA_IMAGER", "Camera imager", PT_IMAGER,
           {Float(415, "exposure", "Exposure", 1, 0.001f, 4096, 0.001f, 10),
            Float(57, "gamma", "Gamma", 1, 0.1f, 32, 0.1f, 4), Float(416, "vignetting", "Vignetting", 0.3f, 0, 1, 0, 1),
            Float(417, "saturation", "Saturation", 1, 0, 4, 0, 2),
            Float3(418, "whiteBalance", "White point", {1, 1, 1}, 0, 1),
            Enum(419, "response", "Response curve", 0, {{"Linear", 0}, {"Agfacolor", 1}, {"Kodachrome", 2}}),
            Bool(420, "dithering", "Dithering", false)}));
  t.push_back(Node(61, "VORLUX_POST_PROCESSING", "Post processing", PT_POSTPROCESSING,
                   {Bool(421, "enabled", "Enable", false), Float(422, "bloomPower", "Bloom power", 1, 0, 10000, 0, 10),
                    Float(423, "glarePower", "Glare power", 0.01f, 0, 10000, 0, 10),
                    Int(424, "glareRayCount", "Glare ray count", 3, 1, 8),
                    Float(425, "glareAngle", "Glare angle", 15, -90, 90, -90, 90)}));
  // The render target has a resolution pin of its own with the same id, default and ranges; a
  // change to one of them should be made to the other as well.
  t.push_back(Node(100, "VORLUX_FILM_SETTINGS", "Film settings", PT_FILM_SETTINGS,
                   {IntN(198, "resolution", "Resolution", 2, {1024, 512, 0, 0}, 4, 65536, 4, 8192)}));

  // Kernels.
  t.push_back(Node(23, "VORLUX_PMC_KERNEL", "PMC kernel", PT_KERNEL,
                   KernelPins({Float(129, "pathTermPower", "Path termination power", 0.3f, 0, 1, 0, 1),
                               Int(104, "diffuseDepth", "Diffuse depth", 5, 1, 65536),
                               Int(105, "specularDepth", "Specular depth", 5, 1, 65536),
                               Float(22, "causticBlur", "Caustic blur", 0, 0, 1, 0, 1),
                               Float(60, "giClamp", "GI clamp", 1000000, 0.001f, 1000000, 0.001f, 1000000),
                               Float(44, "explorationStrength", "Exploration strength", 0.7f, 0.001f, 1, 0.001f, 1),
                               Float(32, "directLightImportance", "Direct light importance", 0.1f, 0.01f, 1, 0.01f, 1),
                               Int(107, "maxRejects", "Maximal rejects", 500, 100, 10000),
                               Int(128, "parallelism", "Parallelism", 4, 1, 8)})));
  // The depth pins have ids of their own (221 and 29) instead of 105 and 104, though their labels
  // read the same as in the other kernels. Code that sets a depth by id therefore has to know
  // which kernel it holds. This is also the default kernel of a render target.
  t.push_back(Node(
      24, "VORLUX_DIRECT_LIGHTING_KERNEL", "Direct lighting kernel", PT_KERNEL,
      KernelPins(
          {Int(221, "specularDepthDl", "Specular depth", 5, 1, 1024),
           Int(66, "glossyDepth", "Glossy depth", 2, 1, 1024), Int(29, "diffuseDepthDl", "Diffuse depth", 2, 1, 8),
           Float(7, "aoDistance", "AO distance", 3, 0.01f, 1024, 0.01f, 1024),
           Enum(61, "giMode", "GI mode", 3,
                {{"None", 0}, {"Ambient", 1}, {"Sample environment", 2}, {"Ambient occlusion", 3}, {"Diffuse", 4}}),
           Float(25, "coherentRatio", "Coherent ratio", 0, 0, 1, 0, 1),
           Float(129, "pathTermPower", "Path termination power", 0.3f, 0, 1, 0, 1),
           Bool(223, "staticNoise", "Static noise", false)})));
  // Shares ids 104 and 105 with the PMC kernel but not their limits: the default is 16 and the
  // maximum 2048, against 5 and 65536 there. Defaults and ranges belong to the row, not to the id.
  t.push_back(Node(25, "VORLUX_PATH_TRACING_KERNEL", "Path tracing kernel", PT_KERNEL,
                   KernelPins({Float(25, "coherentRatio", "Coherent ratio", 0, 0, 1, 0, 1),
                               Float(129, "pathTermPower", "Path termination power", 0.3f, 0, 1, 0, 1),
                               Bool(223, "staticNoise", "Static noise", false),
                               Int(104, "diffuseDepth", "Diffuse depth", 16, 1, 2048),
                               Int(105, "specularDepth", "Specular depth", 16, 1, 2048),
                               Float(22, "causticBlur", "Caustic blur", 0, 0, 1, 0, 1),
                               Float(60, "giClamp", "GI clamp", 1000000, 0.001f, 1000000, 0.001f, 1000000)})));
  // Pin 18 is a bool here, while in the materials the same id and name are a texture pin. An id
  // alone doesn't tell a pin's type; the node's row does.
  t.push_back(Node(26, "VORLUX_INFO_CHANNEL_KERNEL", "Info channels kernel", PT_KERNEL,
                   KernelPins({Enum(81, "infoChannelType", "Info channel type", 0,
                                    {{"Geometric normals", 0},
                                     {"Shading normals", 1},
                                     {"Position", 2},
                                     {"Z-depth", 3},
                                     {"Material id", 4},
                                     {"Texture coordinates", 5}}),
                               Float(7, "aoDistance", "AO distance", 3, 0.01f, 1024, 0.01f, 1024),
                               Bool(36, "distributedTracing", "Distributed ray tracing", false),
                               Float(257, "zDepthMax", "Maximum Z-depth", 5, 0.001f, kBig, 0.001f, 100),
                               Float(250, "uvMax", "UV max", 1, 0.00001f, 1000, 0.00001f, 1000),
                               Int(249, "uvSet", "UV coordinate selection", 1, 1, 3),
                               Float(109, "maxSpeed", "Max speed", 1, 0.00001f, 10000, 0.00001f, 100),
                               Bool(18, "bump", "Bump and normal mapping", true),
                               Bool(72, "highlightBackfaces", "Wireframe backface highlighting", false)})));

  // Render target: every type-56 node has these pins in this order.
  t.push_back(Node(
      56, "VORLUX_RENDER_TARGET", "Render target", PT_RENDERTARGET,
      {Link(19, PT_CAMERA, "camera", "Camera", 13), Link(43, PT_ENVIRONMENT, "environment", "Environment", 14),
       Link(303, PT_ENVIRONMENT, "visibleEnvironment", "Visible environment"), Link(111, PT_GEOMETRY, "mesh", "Mesh"),
       Link(311, PT_FILM_SETTINGS, "filmSettings", "Film settings", 100), Link(78, PT_IMAGER, "imager", "Imager", 15),
       Link(136, PT_POSTPROCESSING, "postproc", "Post processing", 61), Link(89, PT_KERNEL, "kernel", "Kernel", 24),
       IntN(198, "resolution", "Resolution", 2, {1024, 512, 0, 0}, 4, 65536, 4, 8192)}));

  // Project settings (one node, outside every graph).
  t.push_back(Node(kNodeTypeProjectSettings, "VORLUX_PROJECT_SETTINGS", "Project settings", PT_UNKNOWN, {},
                   {AttrBool(35, "sandboxUsed", false), AttrFloat(426, "unitScale", 1), AttrString(427, "title", "")}));

  // Linkers: they stand for the node on their first pin.
  t.push_back(Feeding(Node(30007, "VORLUX_LINK", "Link", PT_MATERIAL, {Link(82, PT_MATERIAL, "input", "Input")}),
                      {PT_TEXTURE, PT_GEOMETRY}));
  // Each default node type named in the rows (13, 14, 15, 24, 31, 33, 47, 61 and 100) has a row of
  // its own above. A new one needs that too, or FindNodeType returns null for it.
  return t;
}

// Node types below this are found in an array (nearly all are).
constexpr NodeType kSmallTypes = 1024;

// defs owns the rows, and both type indexes point into it. It must not grow or be reordered once
// they are filled, or those pointers would dangle.
struct Table {
  std::vector<NodeTypeDef> defs;
  std::map<NodeType, NodeTypeDef const*> byType;
  // Null where no row has that number. Larger types, such as the linker 30007, are reached through
  // byType.
  std::vector<NodeTypeDef const*> bySmallType;  // types below kSmallTypes, by type
  // Ascending by type number, not in the order of the rows, because it is filled from byType.
  std::vector<NodeType> types;
  // Holds the strings themselves, so that the character pointers PinIdName hands out stay valid.
  std::map<PinId, std::string> pinIdNames;
  std::map<AttributeId, std::string> attrIdNames;
  // For a pin type, the nodes that may be linked to it: those with that output type and those that
  // list it in alsoFeeds. Pin types that no node fits have no entry.
  std::map<PinType, std::vector<NodeType>> compatible;
};

// "skyColor" -> "SKY_COLOR"
std::string UpperSnake(char const* name) {
  std::string out;
  for (char const* p = name; *p; ++p) {
    // isupper and toupper are defined for unsigned char values and EOF only, so a plain char that
    // is negative must not reach them.
    unsigned char c = static_cast<unsigned char>(*p);
    // Each capital after the first character starts a new word, so "specularDepthDl" becomes
    // "SPECULAR_DEPTH_DL", while "northoffset" has none and becomes "NORTHOFFSET". Two capitals in
    // a row would be split as well.
    if (std::isupper(c) && p != name) out.push_back('_');
    out.push_back(static_cast<char>(std::toupper(c)));
  }
  return out;
}

// Built on first use and never destroyed: items made from it live until the
// process ends, and callers may still ask about them from static destructors.
Table const& TheTable() {
  // The language runs the initialiser of a local static once, even when several threads arrive
  // together. After that the table is only read, so lookups need no lock.
  static Table const* const table = [] {
    Table* tp = new Table();
    Table& t = *tp;
    // The rows must be complete before the loop below, which stores their addresses.
    t.defs = BuildTable();
    t.bySmallType.assign(kSmallTypes, nullptr);
    for (NodeTypeDef& d : t.defs) {
      // The ids are repeated in a list of their own, in the order of attrs.
      for (ApiAttributeInfo const& a : d.attrs) d.attrIds.push_back(a.mId);
      t.byType[d.info.mType] = &d;
      // Both bounds are tested before the cast, since a negative number would turn into a huge
      // index.
      if (d.info.mType >= 0 && d.info.mType < kSmallTypes) t.bySmallType[size_t(d.info.mType)] = &d;
      // The first row to use an id names it; later names for the same id are ignored. Pins and
      // attributes have separate maps because their numbers overlap: pin 120 is P_NORTHOFFSET,
      // attribute 120 is A_VERTEX_INDICES.
      for (ApiPinInfo const& p : d.pins)
        if (!t.pinIdNames.count(p.mId)) t.pinIdNames[p.mId] = "P_" + UpperSnake(p.mName);
      for (ApiAttributeInfo const& a : d.attrs)
        if (!t.attrIdNames.count(a.mId)) t.attrIdNames[a.mId] = "A_" + UpperSnake(a.mName);
    }
    // A second pass over the map rather than the rows, so that the type lists come out in
    // ascending order. Texture pins, for instance, get 31 and 33 first and the linker 30007 last.
    for (auto const& entry : t.byType) {
      t.types.push_back(entry.first);
      NodeTypeDef const& d = *entry.second;
      // Project settings have no output type and so are never offered for a pin.
      if (d.info.mOutType != PT_UNKNOWN) t.compatible[d.info.mOutType].push_back(d.info.mType);
      for (PinType also : d.alsoFeeds) t.compatible[also].push_back(d.info.mType);
    }
    return tp;
  }();
  return *table;
}

}  // namespace

// Null when no row has this type. The pointer stays valid until the process ends, so callers may
// keep it.
NodeTypeDef const* FindNodeType(NodeType type) {
  Table const& t = TheTable();
  // An empty slot already means that the type is unknown, so small numbers never need the search
  // in the map.
  if (type >= 0 && type < kSmallTypes) return t.bySmallType[size_t(type)];
  auto it = t.byType.find(type);
  return it == t.byType.end() ? nullptr : it->second;
}

std::vector<NodeType> const& AllNodeTypes() { return TheTable().types; }

// Never null: an id that no row uses gives "UNKNOWN". The text belongs to the table and must not
// be freed.
char const* PinIdName(PinId id) {
  Table const& t = TheTable();
  auto it = t.pinIdNames.find(id);
  return it == t.pinIdNames.end() ? "UNKNOWN" : it->second.c_str();
}

char const* AttributeIdName(AttributeId id) {
  Table const& t = TheTable();
  auto it = t.attrIdNames.find(id);
  return it == t.attrIdNames.end() ? "UNKNOWN" : it->second.c_str();
}

// An empty list, not an error, for a pin type that nothing fits, such as the sun pin of the sky
// texture.
std::vector<NodeType> const& CompatibleNodeTypes(PinType pinType) {
  // The result is a reference, so the empty list must outlive the call; a temporary would not.
  static std::vector<NodeType> const none;
  Table const& t = TheTable();
  auto it = t.compatible.find(pinType);
  return it == t.compatible.end() ? none : it->second;
}

// The node that can hold a plain value for a pin, or 0 when there is none, as for geometry or
// camera pins. components matters for texture pins alone: a float pin gets type 31 whatever its
// size, since that node stores three floats.
NodeType ValueNodeTypeFor(PinType pinType, int components) {
  switch (pinType) {
    case PT_BOOL: return 11;
    case PT_INT:
    case PT_ENUM: return 9;
    case PT_FLOAT: return 31;
    case PT_TRANSFORM: return 67;
    case PT_STRING: return 84;
    case PT_TEXTURE:
      // A texture pin without components has no value to hold. One or two components give the
      // float node, three or more the colour node.
      if (components < 0 || components == 0) return 0;
      return components >= 3 ? 33 : 31;
    default: return 0;
  }
}

// Exactly the types ValueNodeTypeFor can return, apart from 0, so a type added there has to be
// added here too. The 2D, 3D and UV transforms don't count, although they have the same attributes
// as type 67.
bool IsValueNodeType(NodeType type) {
  return type == 9 || type == 11 || type == 31 || type == 33 || type == 84 || type == 67;
}

}  // namespace detail
}  // namespace Vorlux
