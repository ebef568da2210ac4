// Workspace layouts: a layout that is accepted places every docked pane
// inside the window, and its canonical text is accepted again and written
// back byte for byte (a second round trip changes nothing).
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "layout_xml.h"

using namespace Vorlux;
using VorluxFuzz::Check;

namespace {
constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  std::string const text(reinterpret_cast<char const*>(data), size);
  pugi::xml_document layout;
  if (!Layout::Parse(text.c_str(), layout)) return 0;
  for (Layout::PanePlacement const& p : Layout::PlacePanes(layout, kWidth, kHeight)) {
    Check(p.x >= 0 && p.y >= 0 && p.width >= 0 && p.height >= 0, "a pane has no negative place or size");
    Check(p.x + p.width <= kWidth && p.y + p.height <= kHeight, "a pane lies inside the window");
  }
  std::string const written = Layout::WriteCanonical(layout);
  pugi::xml_document again;
  Check(Layout::Parse(written.c_str(), again), "the canonical text is a layout");
  Check(Layout::WriteCanonical(again) == written, "the canonical text round-trips byte for byte");
  if (Layout::RemovePane(again, Layout::kNodeGraphEditorPluginId, 0)) {
    pugi::xml_document after;
    Check(Layout::Parse(Layout::WriteCanonical(again).c_str(), after), "a layout less one pane is a layout");
  }
  return 0;
}
