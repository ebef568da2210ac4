#pragma once
// Walks over material trees that the sandbox workflow of the editor window
// (VorluxWindow, vor_sandbox.cpp) is built on; public for its tests.
#include <functional>
#include <vector>

#include <vorlux/graph.h>
#include <vorlux/item.h>

namespace Vorlux {

// Visits the nodes on the node's pins, then theirs, down to 20 links below
// the start node (which is not visited itself): visit(node, depth) with
// depth 1 for the node's own inputs. A visitor answering false stops the
// walk below that node. A node reachable by several paths is met once per
// path; the inputs of one node are met in pin order, each once.
void ForAllInputNodes(ApiNode* node, std::function<bool(ApiNode*, int)> const& visit, int depth = 0);

// Applies the action to the node and to every node below it that has the
// attribute (once per path that reaches it).
void ForAllWithAttribute(ApiNode* node, AttributeId id, std::function<void(ApiNode*)> const& action);

// The material nodes the graph owns directly (not those of nested graphs),
// in the graph's own order: the order the nodes were made in, which an
// import of the same scene text reproduces. Moves, link names and the
// layout therefore come out the same in every run.
std::vector<ApiNode*> FindMaterialNodes(ApiNodeGraph const* graph);

}  // namespace Vorlux
