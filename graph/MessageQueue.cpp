#include "graph/MessageQueue.h"

#include <functional>

namespace {
// Handled entries at the front of the queue that a long drain drops at once.
constexpr size_t kCompactFrom = 1024;
}  // namespace

size_t MessageQueue::KeyHash::operator()(const Key& key) const {
    size_t h = std::hash<const void*>()(key.receiver);
    h = h * 31 + std::hash<const void*>()(key.node);
    h = h * 31 + std::hash<const void*>()(key.slot);
    return h * 31 + static_cast<size_t>(key.kind);
}

size_t MessageQueue::RelayKeyHash::operator()(const RelayKey& key) const {
    size_t h = std::hash<const void*>()(key.node);
    h = h * 31 + static_cast<size_t>(key.kind);
    return h * 31 + static_cast<size_t>(key.wave);
}

template <class K, class Hash>
bool MessageQueue::SmallSet<K, Hash>::Insert(const K& key) {
    if (usesHash) return hashed.insert(key).second;
    for (const K& item : list)
        if (item == key) return false;
    if (list.size() < kListLimit) {
        list.push_back(key);
        return true;
    }
    hashed.insert(list.begin(), list.end());
    list.clear();
    usesHash = true;
    return hashed.insert(key).second;
}

template <class K, class Hash>
void MessageQueue::SmallSet<K, Hash>::Erase(const K& key) {
    if (usesHash) {
        hashed.erase(key);
        usesHash = !hashed.empty();
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == key) {
            list[i] = list.back();
            list.pop_back();
            return;
        }
    }
}

template <class K, class Hash>
void MessageQueue::SmallSet<K, Hash>::Clear() {
    list.clear();
    if (usesHash) hashed.clear();
    usesHash = false;
}

bool MessageQueue::FirstRelay(const Node* node, MessageKind kind) {
    return relayed.Insert(RelayKey{node, kind, currentWave});
}

bool MessageQueue::Queue(Message&& message) {
    if (!pending.Insert(KeyOf(message))) return false;
    const unsigned long long wave = relaying ? currentWave : nextWave++;
    queue.push_back(Entry{std::move(message), wave});
    return true;
}

void MessageQueue::Drain() {
    if (draining) return;
    draining = true;
    DeliverQueued();
}

void MessageQueue::DeliverQueued() {
    while (head < queue.size()) {
        Entry next = std::move(queue[head++]);
        if (head == queue.size()) {
            queue.clear();
            head = 0;
        } else if (head >= kCompactFrom && head * 2 >= queue.size()) {
            // A long cascade: the handled entries go, so they do not pile up.
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
            head = 0;
        }
        pending.Erase(KeyOf(next.message));
        currentWave = next.wave;
        relaying = false;
        next.message.receiver->ReceiveMessage(next.message);
    }
    relaying = false;
    currentWave = 0;
    relayed.Clear();
    draining = false;
}

void MessageQueue::Post(Message&& message) {
    if (draining || head < queue.size()) {
        if (Queue(std::move(message))) Drain();
        return;
    }
    // Nothing pending and no drain running: the message would be the only
    // entry of a new drain, so it is handled at once, in a wave of its own,
    // without passing through the queue.
    draining = true;
    currentWave = nextWave++;
    relaying = false;
    message.receiver->ReceiveMessage(message);
    DeliverQueued();
}
