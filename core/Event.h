// Delegates and events: an event is an ordered set of callable references
// (target word + invoker word) fired with the event's arguments. Adding an
// equal delegate twice keeps one; the firing order is the set's order and
// callers must not rely on it.
#pragma once

#include <cstring>
#include <functional>
#include <map>

struct Delegate {
    void* target = nullptr;
    void (*invoker)() = nullptr;  // cast to the event's signature when fired

    bool operator==(const Delegate& other) const {
        return target == other.target && invoker == other.invoker;
    }
    bool operator<(const Delegate& other) const {
        if (target != other.target) return std::less<void*>()(target, other.target);
        return std::memcmp(&invoker, &other.invoker, sizeof(invoker)) < 0;
    }

    // A delegate that calls `(object->*Handler)(args...)`.
    template <class T, auto Handler, class... Args>
    static Delegate ForMember(T* object) {
        Delegate d;
        d.target = object;
        d.invoker = reinterpret_cast<void (*)()>(&MemberTrampoline<T, Handler, Args...>);
        return d;
    }

    // A delegate that calls a plain function `function(args...)`.
    template <class... Args>
    static Delegate ForFunction(void (*function)(Args...)) {
        Delegate d;
        d.target = reinterpret_cast<void*>(function);
        d.invoker = reinterpret_cast<void (*)()>(&FunctionTrampoline<Args...>);
        return d;
    }

private:
    template <class T, auto Handler, class... Args>
    static void MemberTrampoline(void* target, Args... args) {
        (static_cast<T*>(target)->*Handler)(args...);
    }
    template <class... Args>
    static void FunctionTrampoline(void* target, Args... args) {
        reinterpret_cast<void (*)(Args...)>(target)(args...);
    }
};

template <class... Args>
class Event {
public:
    void Add(const Delegate& d) { delegates.emplace(d, ++adds); }
    void Remove(const Delegate& d) { delegates.erase(d); }
    bool Contains(const Delegate& d) const { return delegates.count(d) != 0; }
    size_t Size() const { return delegates.size(); }

    // Calls the delegates that were there when the event started firing and
    // are still there at their turn. A callback may add or remove delegates
    // of this event (itself included) or fire it again: the walk finds its
    // next delegate by key after every call, so no iterator outlives a call,
    // and one added during the fire (even one removed and added again) waits
    // for the next fire. Nothing is copied, so a fire costs no allocation.
    void Fire(Args... args) const {
        const unsigned long long began = adds;
        auto next = delegates.begin();
        while (next != delegates.end()) {
            if (next->second > began) {
                ++next;
                continue;
            }
            const Delegate d = next->first;
            Call(d, args...);
            next = delegates.upper_bound(d);
        }
    }

private:
    static void Call(const Delegate& d, Args... args) {
        reinterpret_cast<void (*)(void*, Args...)>(d.invoker)(d.target, args...);
    }
    // Each delegate with the count of additions when it was added.
    std::map<Delegate, unsigned long long> delegates;
    unsigned long long adds = 0;
};
