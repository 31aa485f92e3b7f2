#include "graph/MessageQueue.h"

#include <functional>

MessageQueue& MessageQueue::Get() {
    static MessageQueue* instance = new MessageQueue();
    return *instance;
}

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

bool MessageQueue::BeginRelay(const Node* node, MessageKind kind, bool once) {
    if (once && !relayed.insert(RelayKey{node, kind, currentWave}).second) return false;
    relaying = true;
    return true;
}

bool MessageQueue::Enqueue(Message message) {
    if (!pending.insert(KeyOf(message)).second) return false;
    const unsigned long long wave = relaying ? currentWave : nextWave++;
    queue.push_back(Entry{std::move(message), wave});
    return true;
}

void MessageQueue::Drain() {
    if (draining) return;
    draining = true;
    while (!queue.empty()) {
        Entry next = std::move(queue.front());
        queue.pop_front();
        pending.erase(KeyOf(next.message));
        currentWave = next.wave;
        relaying = false;
        next.message.receiver->ReceiveMessage(next.message);
    }
    relaying = false;
    currentWave = 0;
    relayed.clear();
    draining = false;
}

void MessageQueue::Post(Message message) {
    if (Enqueue(std::move(message))) Drain();
}

void MessageQueue::PostAll(std::vector<Message> messages) {
    bool queued = false;
    for (Message& message : messages) queued = Enqueue(std::move(message)) || queued;
    if (queued) Drain();
}
