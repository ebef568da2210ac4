#pragma once
// Engine nodes that someone else deletes. The plug-in holds engine nodes by
// raw pointer (materials, mirrors, sandbox records, meshes, scatters, the
// geometry group, render targets). The user can delete any of them in the
// engine window's node graph editor; the engine frees a deleted item once
// the news of its deletion has been delivered. So the plug-in listens to the
// root graph and the sandbox for deletions, and when one arrives every
// holder lets go of that node, before any later call can touch it.
//
// The plug-in's own deletions are made quietly (see QuietDeletions): each
// Part already lets go of what it destroys itself, and no event is queued
// for them.
#include <vorlux/item.h>

namespace Vorlux {
namespace NodeUtils {

// Listens to the project's root graph and to the window's sandbox (if
// there is one); called at start-up and whenever the sandbox is made anew.
void TrackDeletions();
// Stops listening (shutdown).
void StopTrackingDeletions();

// Delivers the change events the engine has queued, the user's deletions
// among them, so that every holder has let go of a deleted node before the
// caller uses held ones. Every Ruby method that reaches held nodes starts
// with it. Nothing happens when nothing is queued (the engine then has no
// deletion to tell: the plug-in's own deletions queue none).
void DeliverPendingDeletions();

// The holders of engine nodes in the layers above, in the order they are
// told of a deletion: the material manager, the proxies (the model
// mirror's definitions share them), the model mirror with the host
// material mirrors, the render scene. Each installs its operation from its
// own source file; a slot without one is skipped.
enum class NodeHolder { Materials, Proxies, Model, Scene, Count };
using NodeForgetter = void (*)(ApiNode const* node);
void SetNodeForgetter(NodeHolder holder, NodeForgetter forget);

// Tells every holder that `item` is gone: the installed holders above, then
// the window's sandbox records. Only pointers are compared; the item is
// not read. Public for tests.
void ForgetDeletedItem(ApiItem* item);

// While one lives, the plug-in's deletions queue no deletion event for the
// listener (the plug-in forgets what it destroys itself). Nests.
class QuietDeletions {
 public:
  QuietDeletions();
  ~QuietDeletions();
  QuietDeletions(QuietDeletions const&) = delete;
  QuietDeletions& operator=(QuietDeletions const&) = delete;
};

}  // namespace NodeUtils
}  // namespace Vorlux
