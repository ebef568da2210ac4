#pragma once
// What the last scene import or export that failed said, for tests and the
// probe (the API itself only answers true or false).
#include <string>

#include <vorlux/item.h>

namespace Vorlux {
namespace SceneIo {

// Empty after a successful import.
std::string const& LastError();

// The node that the last successful import's text marked as the render
// target it was written from (null when it marked none, or it is gone).
ApiNode* LastImportRenderTarget();

// A package import expands the files its scene names into a folder of its
// own, which belongs to the root graph imported into: these remove the
// folders of one graph (when it is destroyed) or all of them (at exit).
void RemovePackageFoldersOf(ApiItem const* graph);
void RemoveAllPackageFolders();

}  // namespace SceneIo
}  // namespace Vorlux
