// The process-wide FIFO of pending messages. The first post made outside any
// handler drains the whole cascade before it returns, breadth-first in
// posting order; a post from inside a handler only enqueues. A message equal
// to one still pending (same receiver, node, slot and kind) is dropped.
//
// Every message belongs to a wave: a message posted from outside or by a
// class-specific handler starts a new one, and the generic handling of a
// message (kinds 1 and 2 turning into kinds 3 and 4 for the node itself,
// kinds 3, 4 and 6 passed on to the dependents) continues the wave of the
// message it handles. A node passes a
// kind on at most once per wave, so a notification that runs around a cycle
// of nodes stops where it started instead of circling for ever.
#pragma once

#include <cstddef>
#include <memory_resource>
#include <unordered_set>
#include <vector>

#include "graph/Node.h"

class MessageQueue {
public:
    static MessageQueue& Get() {
        static MessageQueue* const instance = new MessageQueue();
        return *instance;
    }

    void Post(Message&& message);
    // Posting to several receivers at once: Queue adds a message (false when
    // it duplicates a pending one) without handling anything, and Flush then
    // drains as Post does (from inside a handler the running drain reaches
    // them instead). Nothing runs between the Queue calls, so a caller may
    // queue to every slot of a list that the handlers could change, without
    // building a copy of it; the queue's own storage is reused.
    bool Queue(Message&& message);
    void Flush() { Drain(); }
    size_t PendingCount() const { return queue.size() - head; }
    bool IsDraining() const { return draining; }

    // Used by the generic message handling (Node::ReceiveMessage) around the
    // posts that continue the wave of the message being handled. BeginRelay
    // returns false, and starts nothing, when `node` already passed `kind` on
    // in this wave; EndRelay ends a relay that BeginRelay started.
    bool BeginRelay(const Node* node, MessageKind kind, bool once) {
        if (once && !FirstRelay(node, kind)) return false;
        relaying = true;
        return true;
    }
    void EndRelay() { relaying = false; }

private:
    void Drain();
    // Notes that `node` passes `kind` on in the current wave; false when it
    // already did.
    bool FirstRelay(const Node* node, MessageKind kind);
    // Delivers the queue until it is empty, then ends the drain.
    void DeliverQueued();

    struct Key {
        const Node* receiver;
        const Node* node;
        const Slot* slot;
        MessageKind kind;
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

    struct Entry {
        Message message;
        unsigned long long wave;
    };
    struct RelayKey {
        const Node* node;
        MessageKind kind;
        unsigned long long wave;
        bool operator==(const RelayKey& other) const {
            return node == other.node && kind == other.kind && wave == other.wave;
        }
    };
    struct RelayKeyHash {
        size_t operator()(const RelayKey& key) const;
    };

    // A set that stays a short list searched in place until it grows: the
    // queue and the relays of a drain hold a handful of entries nearly
    // always. Beyond that a hash set takes over, whose entries come from a
    // pool of its own: an entry erased or cleared goes back to the pool for
    // the next one, so a drain as large as an earlier one allocates nothing.
    template <class K, class Hash>
    class SmallSet {
    public:
        // False when `key` is already in.
        bool Insert(const K& key);
        void Erase(const K& key);
        void Clear();

    private:
        static constexpr size_t kListLimit = 16;
        std::vector<K> list;
        std::pmr::unsynchronized_pool_resource pool;
        std::pmr::unordered_set<K, Hash> hashed{&pool};  // every key, once the list outgrew its limit
        bool usesHash = false;
    };

    // The pending messages in posting order: entries from `head` on. The
    // storage is reused from one drain to the next.
    std::vector<Entry> queue;
    size_t head = 0;
    SmallSet<Key, KeyHash> pending;
    bool draining = false;
    bool relaying = false;                // posts now continue currentWave
    unsigned long long currentWave = 0;   // wave of the message being handled
    unsigned long long nextWave = 1;
    SmallSet<RelayKey, RelayKeyHash> relayed;  // this drain's relays
};
