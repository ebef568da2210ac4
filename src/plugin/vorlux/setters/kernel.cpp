#include "vorlux/setters/kernel.h"

#include <glog/logging.h>

#include <vector>

#include "utils/document_reader.h"
#include "utils/engine_ids.h"
#include "utils/message.h"
#include "vorlux/setters/camera.h"
#include "vorlux/vor_manager.h"

namespace Vorlux {
namespace {

// The kernel node last found, made or handed in through SetNode. AutoRayEpsilon judges by this
// node's type, so it must follow the kernel in use.
ApiNode* kernel_ = nullptr;
// One flag for each kind of kernel, so a document for one kind leaves the others' choice alone.
// ApplyKernel sets them through the table's pointer. They start true, the same as the fallback for
// a missing key.
bool auto_dl_epsilon_ = true;
bool auto_pt_epsilon_ = true;
bool auto_pmc_epsilon_ = true;
bool auto_info_epsilon_ = true;

// Decides how a key is read and which type is passed to setPinValue. RayEpsilon is read like Float
// but has its own kind because its write is conditional.
enum class PinKind { Int, Float, Bool, RayEpsilon };

struct KernelPin {
  char const* key;
  PinKind kind;
  // One double serves all kinds and is converted when read: 24 becomes the int 24, 1.2 becomes a
  // float, and for a Bool anything but 0 means true.
  double fallback;
  PinId pin;
};

// One kernel: its node type, its auto-epsilon key and flag, and its pins in
// the order they are written. The ray epsilon is written only when the
// automatic epsilon is off.
struct KernelTable {
  NodeType type;
  char const* auto_epsilon_key;
  // Points at one of the file's flags, which is how a const table can still lead to a value that
  // changes.
  bool* auto_epsilon;
  std::vector<KernelPin> pins;
};

// Built on the first call and kept for the life of the program, so the pointer TableOf returns
// stays valid. The fallbacks repeat the values in GetDirectLightDefaults; change both together, or
// Init and a document with missing keys will give different kernels.
KernelTable const& DirectLight() {
  static const KernelTable table{Ids::Node::kDirectLightingKernel,
                                 "dlAutoEpsilon",
                                 &auto_dl_epsilon_,
                                 {{"dlSpecularDepth", PinKind::Int, 5, Ids::Pin::kSpecularDepthDl},
                                  {"dlGlossyDepth", PinKind::Int, 2, Ids::Pin::kGlossyDepth},
                                  {"dlDiffuseDepth", PinKind::Int, 2, Ids::Pin::kDiffuseDepthDl},
                                  {"dlAODist", PinKind::Float, 3, Ids::Pin::kAoDistance},
                                  {"dlGIMode", PinKind::Int, 3, Ids::Pin::kGiMode},
                                  {"dlFilterSize", PinKind::Float, 1.2, Ids::Pin::kFilterSize},
                                  {"dlCoherentRatio", PinKind::Float, 0, Ids::Pin::kCoherentRatio},
                                  {"dlPathTermPower", PinKind::Float, 0.3, Ids::Pin::kPathTermPower},
                                  {"dlRayEpsilon", PinKind::RayEpsilon, 0.0001, Ids::Pin::kRayEpsilon},
                                  {"dlAlphaShadows", PinKind::Bool, 1, Ids::Pin::kAlphaShadows},
                                  {"dlAlphaChannel", PinKind::Bool, 0, Ids::Pin::kAlphaChannel},
                                  {"dlStaticNoise", PinKind::Bool, 0, Ids::Pin::kStaticNoise}}};
  return table;
}

// Has its own depth pins, distinct from the direct lighting ones. A document that names only
// "ptDiffuseDepth" still gets the other pins written, for example "ptGIClamp" as 1000000.
KernelTable const& PathTracing() {
  static const KernelTable table{Ids::Node::kPathTracingKernel,
                                 "ptAutoEpsilon",
                                 &auto_pt_epsilon_,
                                 {{"ptDiffuseDepth", PinKind::Int, 8, Ids::Pin::kDiffuseDepth},
                                  {"ptSpecularDepth", PinKind::Int, 24, Ids::Pin::kSpecularDepth},
                                  {"ptCausticBlur", PinKind::Float, 0, Ids::Pin::kCausticBlur},
                                  {"ptFilterSize", PinKind::Float, 1.2, Ids::Pin::kFilterSize},
                                  {"ptGIClamp", PinKind::Float, 1000000, Ids::Pin::kGiClamp},
                                  {"ptCoherentRatio", PinKind::Float, 0, Ids::Pin::kCoherentRatio},
                                  {"ptPathTermPower", PinKind::Float, 0.3, Ids::Pin::kPathTermPower},
                                  {"ptRayEpsilon", PinKind::RayEpsilon, 0.0001, Ids::Pin::kRayEpsilon},
                                  {"ptAlphaShadows", PinKind::Bool, 1, Ids::Pin::kAlphaShadows},
                                  {"ptAlphaChannel", PinKind::Bool, 0, Ids::Pin::kAlphaChannel},
                                  {"ptStaticNoise", PinKind::Bool, 0, Ids::Pin::kStaticNoise}}};
  return table;
}

KernelTable const& Pmc() {
  // The pmc kernel has no static-noise key.
  static const KernelTable table{Ids::Node::kPmcKernel,
                                 "pmcAutoEpsilon",
                                 &auto_pmc_epsilon_,
                                 {{"pmcDiffuseDepth", PinKind::Int, 8, Ids::Pin::kDiffuseDepth},
                                  {"pmcSpecularDepth", PinKind::Int, 24, Ids::Pin::kSpecularDepth},
                                  {"pmcExplorationStrength", PinKind::Float, 0.7, Ids::Pin::kExplorationStrength},
                                  {"pmcCausticBlur", PinKind::Float, 0, Ids::Pin::kCausticBlur},
                                  {"pmcDirectLightImportance", PinKind::Float, 0.1, Ids::Pin::kDirectLightImportance},
                                  {"pmcMaxRejects", PinKind::Int, 500, Ids::Pin::kMaxRejects},
                                  {"pmcParallelism", PinKind::Int, 4, Ids::Pin::kParallelism},
                                  {"pmcFilterSize", PinKind::Float, 1.2, Ids::Pin::kFilterSize},
                                  {"pmcGIClamp", PinKind::Float, 1000000, Ids::Pin::kGiClamp},
                                  {"pmcPathTermPower", PinKind::Float, 0.3, Ids::Pin::kPathTermPower},
                                  {"pmcRayEpsilon", PinKind::RayEpsilon, 0.0001, Ids::Pin::kRayEpsilon},
                                  {"pmcAlphaShadows", PinKind::Bool, 1, Ids::Pin::kAlphaShadows},
                                  {"pmcAlphaChannel", PinKind::Bool, 0, Ids::Pin::kAlphaChannel}}};
  return table;
}

KernelTable const& InfoChannel() {
  // Here the ray epsilon comes before the other floats.
  static const KernelTable table{Ids::Node::kInfoChannelKernel,
                                 "infoAutoEpsilon",
                                 &auto_info_epsilon_,
                                 {{"infoChannelType", PinKind::Int, 0, Ids::Pin::kInfoChannelType},
                                  {"infoDistributedTracing", PinKind::Bool, 1, Ids::Pin::kDistributedTracing},
                                  {"infoRayEpsilon", PinKind::RayEpsilon, 0.0001, Ids::Pin::kRayEpsilon},
                                  {"infoFilterSize", PinKind::Float, 1.2, Ids::Pin::kFilterSize},
                                  {"infoAlphaChannel", PinKind::Bool, 0, Ids::Pin::kAlphaChannel},
                                  {"infoZDepthMax", PinKind::Float, 5, Ids::Pin::kZDepthMax},
                                  {"infoUvMax", PinKind::Float, 1, Ids::Pin::kUvMax},
                                  {"infoUvSet", PinKind::Int, 1, Ids::Pin::kUvSet},
                                  {"infoMaxSpeed", PinKind::Float, 1, Ids::Pin::kMaxSpeed},
                                  {"infoBump", PinKind::Bool, 0, Ids::Pin::kBump},
                                  {"infoHightlightBackfaces", PinKind::Bool, 0, Ids::Pin::kHighlightBackfaces},
                                  {"infoAoDistance", PinKind::Float, 3, Ids::Pin::kAoDistance},
                                  {"infoAlphaShadows", PinKind::Bool, 1, Ids::Pin::kAlphaShadows}}};
  return table;
}

// The kernel table of a "kernelType", or null for an unknown one.
KernelTable const* TableOf(int kernel_type) {
  // A new kernel kind needs a table, a flag and a case here, and also a case in AutoRayEpsilon, or
  // camera moves will not refresh its epsilon.
  switch (kernel_type) {
    case 0: return &DirectLight();
    case 1: return &PathTracing();
    case 2: return &Pmc();
    case 3: return &InfoChannel();
    default: return nullptr;
  }
}

// Holds one value between the read and the write pass. Just the field that matches the pin's kind
// is filled and used.
struct PinValue {
  int32_t i = 0;
  float f = 0.0f;
  bool b = false;
};

// Makes or reuses the kernel node and writes every pin of the table, defaults
// included. Every key is read before anything changes, so a document with a
// member of the wrong kind changes nothing. False when nothing was applied.
bool ApplyKernel(KernelTable const& table, Json::Value const& document) {
  DocumentReader reader(document);
  // A document that does not mention the key gets the automatic epsilon.
  bool const auto_epsilon = reader.Bool(table.auto_epsilon_key, true);
  // Runs parallel to table.pins: values[i] belongs to pins[i] in both loops.
  std::vector<PinValue> values(table.pins.size());
  for (size_t i = 0; i < table.pins.size(); ++i) {
    KernelPin const& pin = table.pins[i];
    switch (pin.kind) {
      case PinKind::Int: values[i].i = reader.Int(pin.key, static_cast<int>(pin.fallback)); break;
      case PinKind::Float:
      case PinKind::RayEpsilon: values[i].f = reader.Float(pin.key, static_cast<float>(pin.fallback)); break;
      case PinKind::Bool: values[i].b = reader.Bool(pin.key, pin.fallback != 0); break;
    }
  }
  // One check covers the flag and all the pins, and it comes before the node is looked up, so a
  // rejected document cannot replace the kernel with one of another type.
  if (!reader.ok()) {
    LOG(ERROR) << "Skipped kernel document: " << reader.error();
    return false;
  }

  ApiNode* render_target = VorluxManager::RenderTarget();
  if (!render_target) return false;
  kernel_ = render_target->inputNode(Ids::Pin::kKernel);
  // A node of the same type is reused; one of another type has other pins, so a new node is made
  // on the kernel pin.
  if (!kernel_ || kernel_->type() != table.type) {
    kernel_ = render_target->createInternal(Ids::Pin::kKernel, table.type, true, true);
  }
  if (!kernel_) return false;

  *table.auto_epsilon = auto_epsilon;
  for (size_t i = 0; i < table.pins.size(); ++i) {
    KernelPin const& pin = table.pins[i];
    switch (pin.kind) {
      case PinKind::Int: kernel_->setPinValue(pin.pin, values[i].i, true); break;
      case PinKind::Float: kernel_->setPinValue(pin.pin, values[i].f, true); break;
      case PinKind::RayEpsilon:
        // With the automatic epsilon on, the document's number is ignored and the pin is left for
        // SetDocument or a later camera placement to fill.
        if (!auto_epsilon) kernel_->setPinValue(pin.pin, values[i].f, true);
        break;
      case PinKind::Bool: kernel_->setPinValue(pin.pin, values[i].b, true); break;
    }
  }
  return true;
}

}  // namespace

// Sends the defaults through Set as text, so startup takes the same path as a document, including
// the automatic epsilon if a camera is already there.
void KernelSetter::Init() { Set(Message::JsonToString(GetDirectLightDefaults())); }

Json::Value KernelSetter::GetDirectLightDefaults() {
  Json::Value defaults(Json::objectValue);
  defaults["kernelType"] = 0;
  defaults["dlGIMode"] = 3;
  defaults["dlSpecularDepth"] = 5;
  defaults["dlGlossyDepth"] = 2;
  defaults["dlDiffuseDepth"] = 2;
  defaults["dlAODist"] = 3;
  defaults["dlPathTermPower"] = 0.3;
  defaults["dlRayEpsilon"] = 0.0001;
  defaults["dlFilterSize"] = 1.2;
  defaults["dlAlphaShadows"] = true;
  defaults["dlAlphaChannel"] = false;
  defaults["dlCoherentRatio"] = 0;
  defaults["dlStaticNoise"] = false;
  defaults["dlAutoEpsilon"] = true;
  return defaults;
}

void KernelSetter::Set(std::string const& json) {
  Json::Value document;
  if (ParseSetterDocument(json, document)) SetDocument(document);
}

void KernelSetter::SetDocument(Json::Value const& document) {
  DocumentReader reader(document);
  int const kernel_type = reader.Int("kernelType", 0);
  if (!reader.ok()) {
    LOG(ERROR) << "Skipped kernel document: " << reader.error();
    return;
  }
  KernelTable const* table = TableOf(kernel_type);
  if (!table) {
    LOG(ERROR) << "Error: Undefined Kernel Type " << kernel_type;
    return;
  }
  if (!ApplyKernel(*table, document) || !*table->auto_epsilon) return;

  ApiNode* render_target = VorluxManager::RenderTarget();
  float const epsilon = CameraSetter::GetRayEpsilon(render_target);
  ApiNode* kernel = render_target ? render_target->inputNode(Ids::Pin::kKernel) : nullptr;
  if (epsilon > 0 && kernel) kernel->setPinValue(Ids::Pin::kRayEpsilon, epsilon, true);
}

// These four write one table directly. They do not look at "kernelType" and do not compute the
// automatic epsilon, which is done by SetDocument, and a failure shows only in the log or not at
// all.
void KernelSetter::SetDirectLight(Json::Value const& document) { ApplyKernel(DirectLight(), document); }
void KernelSetter::SetPathTracing(Json::Value const& document) { ApplyKernel(PathTracing(), document); }
void KernelSetter::SetPmc(Json::Value const& document) { ApplyKernel(Pmc(), document); }
void KernelSetter::SetInfoChannel(Json::Value const& document) { ApplyKernel(InfoChannel(), document); }

// Swaps the cached node without touching any pin or flag. ApplyKernel looks the node up again on
// the render target, so this matters mainly to AutoRayEpsilon.
void KernelSetter::SetNode(ApiNode* node) { kernel_ = node; }

bool KernelSetter::AutoRayEpsilon() {
  if (!kernel_) return false;
  switch (kernel_->type()) {
    case Ids::Node::kDirectLightingKernel: return auto_dl_epsilon_;
    case Ids::Node::kPathTracingKernel: return auto_pt_epsilon_;
    case Ids::Node::kPmcKernel: return auto_pmc_epsilon_;
    case Ids::Node::kInfoChannelKernel: return auto_info_epsilon_;
    default: return false;
  }
}

}  // namespace Vorlux
