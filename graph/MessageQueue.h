// The process-wide FIFO of pending messages. The first post made outside any
// handler drains the whole cascade before it returns, breadth-first in
// posting order; a post from inside a handler only enqueues. A message equal
// to one still pending (same receiver, node, slot and kind) is dropped.
#pragma once

#include <cstddef>
#include <deque>
#include <unordered_set>
#include <vector>

#include "graph/Node.h"

class MessageQueue {
public:
    static MessageQueue& Get();

    void Post(Message message);
    // Queues every message (dropping duplicates) before handling any of
    // them, then drains as Post does. Nothing runs between the posts, so a
    // caller may post to a list of slots that the handlers could change.
    void PostAll(std::vector<Message> messages);
    size_t PendingCount() const { return queue.size(); }
    bool IsDraining() const { return draining; }

private:
    bool Enqueue(Message message);
    void Drain();

    struct Key {
        const Node* receiver;
        const Node* node;
        const Slot* slot;
        int kind;
        bool operator==(const Key& other) const {
            return receiver == other.receiver && node == other.node && slot == other.slot &&
                   kind == other.kind;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    static Key KeyOf(const Message& message) {
        return Key{message.receiver.get(), message.node.get(), message.slot, message.kind};
    }

    std::deque<Message> queue;
    std::unordered_set<Key, KeyHash> pending;
    bool draining = false;
};
