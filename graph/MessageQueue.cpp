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

void MessageQueue::Post(Message message) {
    if (!pending.insert(KeyOf(message)).second) return;
    queue.push_back(std::move(message));
    if (draining) return;
    draining = true;
    while (!queue.empty()) {
        Message next = std::move(queue.front());
        queue.pop_front();
        pending.erase(KeyOf(next));
        next.receiver->ReceiveMessage(next);
    }
    draining = false;
}
