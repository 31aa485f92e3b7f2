// A ghost is an instance of another node: it stands for a private copy of
// its source ("Original") and of everything upstream of it that depends on
// ghost-flagged slots, and exposes those slots as its own, so one piece of
// graph can be reused with different inputs. Nodes that do not depend on a
// ghost-flagged slot are shared with the source, not copied.
#pragma once

#include <map>
#include <set>
#include <vector>

#include "graph/Slot.h"

class Ghost : public Node {
public:
    Ghost();
    ~Ghost() override;

    NodePtr Resolve() override { return target.GetNode(); }
    bool IsGhost() const override { return true; }
    void HandleMessage(const Message& message) override;

    void Rebuild();
    // The nodes between `root` and the ghost-flagged slots, root last, each
    // after the nodes it depends on.
    static void CollectCloned(const NodePtr& root, std::vector<NodePtr>& list);

    Slot original;
    const std::set<NodePtr>& GetClones() const { return clones; }

private:
    // A source node's clone, with a weak reference to the source so that a
    // new node created at the address of a destroyed source never inherits
    // the old node's clone.
    struct CloneEntry {
        std::weak_ptr<Node> source;
        NodePtr clone;
    };

    std::set<NodePtr> clones;
    std::map<const Node*, CloneEntry> cloneOf;
    Slot target;
};
