#pragma once
// The engine's numbers this plug-in relies on, by name: node types, pins,
// attributes, graph types, UI flags and the scene version. The numbers are
// the engine's (its node table); the names follow the engine's own pin and
// attribute names, with the plug-in's reading in a comment where it differs.
// Pins and attributes are separate id spaces: pin 34 is a material's
// displacement input, attribute 34 an image node's file name.
#include <cstdint>

#include <vorlux/values.h>

namespace Vorlux {
namespace Ids {

// Version number of every temporary root graph the plug-in creates.
constexpr uint32_t kSceneVersion = 3080100;

// UI operation flags of the render targets and link nodes the plug-in makes.
constexpr uint32_t kOwnNodeUiFlags = 4;

namespace Graph {
constexpr NodeGraphType kStandard = 1;  // the editor's sandbox, temporary graphs
}  // namespace Graph

namespace Node {
constexpr NodeType kEmpty = 0;  // an empty pin's "type" in a node record
constexpr NodeType kMesh = 1;
constexpr NodeType kMaterialMap = 2;
constexpr NodeType kGeometryGroup = 3;
constexpr NodeType kScatter = 5;
constexpr NodeType kThinLensCamera = 13;
constexpr NodeType kDaylightEnvironment = 14;
constexpr NodeType kCameraImager = 15;
constexpr NodeType kGlossyMaterial = 16;
constexpr NodeType kDiffuseMaterial = 17;
constexpr NodeType kSpecularMaterial = 18;
constexpr NodeType kMetallicMaterial = 19;
constexpr NodeType kToonMaterial = 20;
constexpr NodeType kPmcKernel = 23;
constexpr NodeType kDirectLightingKernel = 24;
constexpr NodeType kPathTracingKernel = 25;
constexpr NodeType kInfoChannelKernel = 26;
constexpr NodeType k2dTransform = 27;
constexpr NodeType kScaleTransform = 28;
constexpr NodeType k3dTransform = 29;
constexpr NodeType kFloatValue = 31;
constexpr NodeType kRgbColor = 33;
constexpr NodeType kImageTexture = 34;
constexpr NodeType kAlphaImage = 35;
constexpr NodeType kFloatImage = 36;
constexpr NodeType kTextureEnvironment = 37;
constexpr NodeType kColorCorrection = 51;
constexpr NodeType kRenderTarget = 56;
constexpr NodeType kPostProcessing = 61;
constexpr NodeType kPanoramicCamera = 62;
constexpr NodeType kUvTransform = 66;
constexpr NodeType kTransformValue = 67;
constexpr NodeType kTextureLayer = 80;
constexpr NodeType kFilmSettings = 100;
constexpr NodeType kUniversalMaterial = 120;
constexpr NodeType kLayeredMaterial = 121;
// Linker types start at kFirstLinkerNodeType (30001); 30007 is the link node
// the sandbox puts in front of a material.
constexpr NodeType kLink = 30007;
}  // namespace Node

namespace Pin {
constexpr PinId kAlphaChannel = 2;
constexpr PinId kAlphaShadows = 3;
constexpr PinId kAoDistance = 7;
constexpr PinId kAperture = 8;
constexpr PinId kApertureAspectRatio = 9;
constexpr PinId kApertureEdge = 10;
constexpr PinId kAutofocus = 12;
constexpr PinId kBump = 18;
constexpr PinId kCamera = 19;
constexpr PinId kCameraMode = 20;
constexpr PinId kCausticBlur = 22;
constexpr PinId kCoherentRatio = 25;
constexpr PinId kDay = 27;
constexpr PinId kDiffuseDepthDl = 29;
constexpr PinId kDiffuse = 30;  // a material's colour (except the specular material's)
constexpr PinId kDirectLightImportance = 32;
constexpr PinId kDisplacement = 34;
constexpr PinId kDistortion = 35;
constexpr PinId kDistributedTracing = 36;
constexpr PinId kEnvironment = 43;
constexpr PinId kExplorationStrength = 44;
constexpr PinId kFilterSize = 50;
constexpr PinId kFocalDepth = 51;
constexpr PinId kFov = 53;
constexpr PinId kFovX = 54;
constexpr PinId kFovY = 55;
constexpr PinId kGamma = 57;     // an image's gamma; a colour correction's too
constexpr PinId kGeometry = 59;  // a scatter's or link's geometry input
constexpr PinId kGiClamp = 60;
constexpr PinId kGiMode = 61;
constexpr PinId kGlossyDepth = 66;
constexpr PinId kGmtOffset = 67;
constexpr PinId kHighlightBackfaces = 72;
constexpr PinId kHour = 75;
constexpr PinId kImager = 78;
constexpr PinId kImportanceSampling = 79;  // switched on with every environment
constexpr PinId kInfoChannelType = 81;
constexpr PinId kInput = 82;  // a link node's input
constexpr PinId kInvert = 83;
constexpr PinId kKernel = 89;
constexpr PinId kLatitude = 91;
constexpr PinId kLeftFilter = 93;
constexpr PinId kLensShift = 95;
constexpr PinId kLongitude = 99;
constexpr PinId kDiffuseDepth = 104;
constexpr PinId kSpecularDepth = 105;
constexpr PinId kMaxRejects = 107;
constexpr PinId kMaxSamples = 108;
constexpr PinId kMaxSpeed = 109;
constexpr PinId kMesh = 111;   // a render target's geometry input
constexpr PinId kModel = 114;  // a daylight environment's model
constexpr PinId kMonth = 115;
constexpr PinId kNearClipDepth = 116;
constexpr PinId kNormal = 119;  // a material's normal map
constexpr PinId kNorthOffset = 120;
constexpr PinId kOpacity = 125;
constexpr PinId kOrthographic = 127;
constexpr PinId kParallelism = 128;
constexpr PinId kPathTermPower = 129;
constexpr PinId kPerspectiveCorrection = 130;
constexpr PinId kPixelAspectRatio = 132;
constexpr PinId kPosition = 133;
constexpr PinId kPostproc = 136;
constexpr PinId kPower = 138;
constexpr PinId kRayEpsilon = 144;
constexpr PinId kReflection = 145;  // the specular material's colour
constexpr PinId kResolution = 198;
constexpr PinId kRightFilter = 200;
constexpr PinId kScaleOfView = 209;  // the orthographic camera's scale
constexpr PinId kSkyColor = 217;
constexpr PinId kSmooth = 218;  // set on every material the plug-in owns
constexpr PinId kSpecularDepthDl = 221;
constexpr PinId kRoughness = 222;
constexpr PinId kStaticNoise = 223;
constexpr PinId kStereoDist = 224;
constexpr PinId kStereoDistFalloff = 225;
constexpr PinId kBlackoutLatitude = 226;
constexpr PinId kStereoMode = 227;
constexpr PinId kStereoOutput = 228;
constexpr PinId kSunDirection = 231;
constexpr PinId kSunsetColor = 232;
constexpr PinId kSunSize = 233;
constexpr PinId kTarget = 235;
constexpr PinId kTexture = 240;
constexpr PinId kTransform = 243;  // a texture's UV transform
constexpr PinId kTransmission = 245;
constexpr PinId kTurbidity = 246;
constexpr PinId kUp = 248;
constexpr PinId kUvSet = 249;
constexpr PinId kUvMax = 250;
constexpr PinId kZDepthMax = 257;
constexpr PinId kVisibleEnvironment = 303;
constexpr PinId kFilmSettings = 311;
constexpr PinId kGroundColor = 331;
}  // namespace Pin

namespace Attr {
constexpr AttributeId kFileName = 34;
constexpr AttributeId kSandboxUsed = 35;  // project settings: the sandbox is in use
constexpr AttributeId kSmoothNormals = 40;
constexpr AttributeId kSmoothAngle = 41;
constexpr AttributeId kMaterialNames = 63;
constexpr AttributeId kNormals = 80;
constexpr AttributeId kInputCount = 113;  // a geometry group's inputs
constexpr AttributeId kPolygonMaterials = 114;
constexpr AttributeId kNormalIndices = 115;
constexpr AttributeId kUvIndices = 119;
constexpr AttributeId kVertexIndices = 120;
constexpr AttributeId kReload = 124;
constexpr AttributeId kScale = 139;
constexpr AttributeId kSubdBoundaryInterpolation = 153;
constexpr AttributeId kSubdLevel = 161;
constexpr AttributeId kSubdScheme = 162;
constexpr AttributeId kSubdSharpness = 163;
constexpr AttributeId kTransforms = 170;  // a scatter's placement matrices
constexpr AttributeId kTransform = 171;
constexpr AttributeId kTranslation = 172;
constexpr AttributeId kUvs = 184;
constexpr AttributeId kValue = 185;  // a value node's value (a colour's colour)
constexpr AttributeId kVerticesPerPoly = 189;
constexpr AttributeId kVertices = 190;
constexpr AttributeId kInstanceIds = 279;
constexpr AttributeId kIdBase = 280;
}  // namespace Attr

}  // namespace Ids
}  // namespace Vorlux
