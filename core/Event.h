// Delegates and events: an event is an ordered set of callable references
// (target word + invoker word) fired with the event's arguments. Adding an
// equal delegate twice keeps one; the firing order is the set's order and
// callers must not rely on it.
//
// The invoker word is stored untyped, so the argument types it was made for
// travel in the type of the delegate (DelegateOf<Args...>): an event takes
// only delegates made for its own arguments, and a handler of another
// signature is a compile error rather than a call through the wrong type.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <type_traits>

template <class... Args>
struct DelegateOf;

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
    static DelegateOf<Args...> ForMember(T* object) {
        static_assert(std::is_invocable_v<decltype(Handler), T*, Args...>,
                      "the handler cannot be called with the delegate's argument types");
        return DelegateOf<Args...>(object, reinterpret_cast<void (*)()>(&MemberTrampoline<T, Handler, Args...>));
    }

    // A delegate that calls a plain function `function(args...)`.
    template <class... Args>
    static DelegateOf<Args...> ForFunction(void (*function)(Args...)) {
        return DelegateOf<Args...>(reinterpret_cast<void*>(function),
                                   reinterpret_cast<void (*)()>(&FunctionTrampoline<Args...>));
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

// A delegate whose invoker takes (target, Args...). Only Delegate's factories
// make one, so the invoker always matches Args.
template <class... Args>
struct DelegateOf : Delegate {
    DelegateOf() = default;

private:
    friend struct Delegate;
    DelegateOf(void* target, void (*invoker)()) {
        this->target = target;
        this->invoker = invoker;
    }
};

template <class... Args>
class Event {
public:
    void Add(const DelegateOf<Args...>& d) { delegates.emplace(d, ++adds); }
    void Remove(const DelegateOf<Args...>& d) { delegates.erase(d); }
    bool Contains(const DelegateOf<Args...>& d) const { return delegates.count(d) != 0; }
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
