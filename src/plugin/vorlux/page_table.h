#pragma once
// The render-scene manager's page table, shared by its own sources only
// (vor_manager and the render-target exchange of render_target_xml).
#include <map>
#include <string>

#include <vorlux/item.h>

namespace Vorlux {
namespace PageTable {

constexpr char kDefaultPage[] = "Default View";

// Name of the current page; empty until the first render target is made.
std::string& CurrentPage();
// Page name -> its render target; the root graph owns the nodes.
std::map<std::string, ApiNode*>& RenderTargets();

}  // namespace PageTable
}  // namespace Vorlux
