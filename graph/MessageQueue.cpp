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

bool MessageQueue::Enqueue(Message message) {
    if (!pending.insert(KeyOf(message)).second) return false;
    queue.push_back(std::move(message));
    return true;
}

void MessageQueue::Drain() {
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

void MessageQueue::Post(Message message) {
    if (Enqueue(std::move(message))) Drain();
}

void MessageQueue::PostAll(std::vector<Message> messages) {
    bool queued = false;
    for (Message& message : messages) queued = Enqueue(std::move(message)) || queued;
    if (queued) Drain();
}
