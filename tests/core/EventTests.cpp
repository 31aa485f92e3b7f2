#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "core/EngineEvents.h"
#include "core/Event.h"

namespace {

struct Listener {
    std::vector<float> times;
    void OnTime(float time) { times.push_back(time); }
};

std::vector<float> gFunctionTimes;
void OnTimeFunction(float time) { gFunctionTimes.push_back(time); }

// An event takes a delegate only when the delegate was made for the event's
// own argument types: firing one made for other types would call its
// invoker through the wrong function type.
template <class E, class D>
concept AddableTo = requires(E& event, const D& delegate) { event.Add(delegate); };

struct MessageListener {
    void OnMessage(int) {}
};
// Only ever named in the checks below, never called.
[[maybe_unused]] void OnCountFunction(int) {}

static_assert(AddableTo<Event<float>, decltype(Delegate::ForFunction(&OnTimeFunction))>);
static_assert(!AddableTo<Event<float>, decltype(Delegate::ForFunction(&OnCountFunction))>);
static_assert(!AddableTo<Event<float>, decltype(Delegate::ForMember<MessageListener, &MessageListener::OnMessage, int>(
                                            nullptr))>);
static_assert(!AddableTo<Event<>, decltype(Delegate::ForFunction(&OnTimeFunction))>);
static_assert(!AddableTo<Event<float>, Delegate>, "an untyped delegate has lost its argument types");

DelegateOf<float> MemberDelegate(Listener& listener) { return Delegate::ForMember<Listener, &Listener::OnTime, float>(&listener); }

class EventTest : public testing::Test {
protected:
    void SetUp() override { gFunctionTimes.clear(); }
    Event<float> event;
    Listener first;
    Listener second;
};

TEST_F(EventTest, MemberAndFunctionDelegatesReceiveTheArguments) {
    event.Add(MemberDelegate(first));
    event.Add(Delegate::ForFunction(&OnTimeFunction));
    event.Fire(2.5f);
    EXPECT_EQ(first.times, std::vector<float>{2.5f});
    EXPECT_EQ(gFunctionTimes, std::vector<float>{2.5f});
}

TEST_F(EventTest, EqualDelegateAddedTwiceIsCalledOnce) {
    event.Add(MemberDelegate(first));
    event.Add(MemberDelegate(first));
    event.Add(Delegate::ForFunction(&OnTimeFunction));
    event.Add(Delegate::ForFunction(&OnTimeFunction));
    EXPECT_EQ(event.Size(), 2u);
    event.Fire(1.0f);
    EXPECT_EQ(first.times.size(), 1u);
    EXPECT_EQ(gFunctionTimes.size(), 1u);
}

TEST_F(EventTest, DelegatesOfDifferentTargetsAreDistinct) {
    EXPECT_FALSE(MemberDelegate(first) == MemberDelegate(second));
    EXPECT_TRUE(MemberDelegate(first) == MemberDelegate(first));
    event.Add(MemberDelegate(first));
    event.Add(MemberDelegate(second));
    event.Fire(3.0f);
    EXPECT_EQ(first.times.size(), 1u);
    EXPECT_EQ(second.times.size(), 1u);
}

TEST_F(EventTest, RemovedDelegateIsNotCalledAndOthersStay) {
    event.Add(MemberDelegate(first));
    event.Add(MemberDelegate(second));
    event.Remove(MemberDelegate(first));
    event.Remove(Delegate::ForFunction(&OnTimeFunction));  // never added: no effect
    event.Fire(4.0f);
    EXPECT_TRUE(first.times.empty());
    EXPECT_EQ(second.times, std::vector<float>{4.0f});
}

// A callback that removes another delegate of the same event while it fires.
struct Remover {
    Event<float>* event = nullptr;
    DelegateOf<float> victim;
    int calls = 0;
    void OnTime(float) {
        ++calls;
        event->Remove(victim);
    }
};

TEST_F(EventTest, DelegateRemovedDuringFireIsNotCalledAfterwards) {
    Remover a{&event, MemberDelegate(first)};
    Remover b{&event, MemberDelegate(first)};
    event.Add(Delegate::ForMember<Remover, &Remover::OnTime, float>(&a));
    event.Add(Delegate::ForMember<Remover, &Remover::OnTime, float>(&b));
    event.Add(MemberDelegate(first));
    event.Fire(5.0f);
    // Whatever the order, `first` is called at most before the first remover.
    EXPECT_EQ(a.calls + b.calls, 2);
    EXPECT_LE(first.times.size(), 1u);
    EXPECT_FALSE(event.Contains(MemberDelegate(first)));
}

// A delegate whose callback records its call and then does what the test
// asks of it with the event: remove delegates, add one, fire it again.
struct Scripted {
    std::vector<int>* calls = nullptr;
    int id = 0;
    std::function<void()> action;
    void OnTime(float) {
        calls->push_back(id);
        if (action) action();
    }
};

DelegateOf<float> ScriptedDelegate(Scripted& s) { return Delegate::ForMember<Scripted, &Scripted::OnTime, float>(&s); }

class EventChangedDuringFireTest : public EventTest {
protected:
    void SetUp() override {
        EventTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            scripted[i].calls = &calls;
            scripted[i].id = i;
            event.Add(ScriptedDelegate(scripted[i]));
        }
    }
    int CallsOf(int id) const { return static_cast<int>(std::count(calls.begin(), calls.end(), id)); }
    std::vector<int> calls;
    Scripted scripted[3];
};

TEST_F(EventChangedDuringFireTest, EveryDelegateMayRemoveItselfWithoutStoppingTheOthers) {
    for (Scripted& s : scripted) s.action = [this, &s] { event.Remove(ScriptedDelegate(s)); };
    event.Fire(1.0f);
    EXPECT_EQ(calls.size(), 3u);
    for (int id = 0; id < 3; ++id) EXPECT_EQ(CallsOf(id), 1) << id;
    EXPECT_EQ(event.Size(), 0u);
    event.Fire(2.0f);
    EXPECT_EQ(calls.size(), 3u);
}

TEST_F(EventChangedDuringFireTest, EachDelegateRemovingAllOthersLeavesOneCall) {
    for (Scripted& s : scripted)
        s.action = [this, &s] {
            for (Scripted& other : scripted)
                if (&other != &s) event.Remove(ScriptedDelegate(other));
        };
    event.Fire(1.0f);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(event.Size(), 1u);
    EXPECT_TRUE(event.Contains(ScriptedDelegate(scripted[calls[0]])));
}

// Added during a fire, even after being removed: called from the next fire on.
TEST_F(EventChangedDuringFireTest, DelegateAddedDuringFireWaitsForTheNextFire) {
    Scripted added{&calls, 7, nullptr};
    for (Scripted& s : scripted)
        s.action = [this, &s, &added] {
            event.Add(ScriptedDelegate(added));
            if (&s == &scripted[0]) {
                event.Remove(ScriptedDelegate(scripted[2]));
                event.Add(ScriptedDelegate(scripted[2]));
            }
        };
    event.Fire(1.0f);
    EXPECT_EQ(CallsOf(7), 0);
    EXPECT_EQ(event.Size(), 4u);
    for (Scripted& s : scripted) s.action = nullptr;
    calls.clear();
    event.Fire(2.0f);
    EXPECT_EQ(calls.size(), 4u);
    EXPECT_EQ(CallsOf(7), 1);
    EXPECT_EQ(CallsOf(2), 1);
}

// A callback that fires the event again: the nested fire reaches every
// delegate, a removal it makes holds for the rest of the outer fire, and the
// outer fire goes on after it.
TEST_F(EventChangedDuringFireTest, NestedFireFromACallback) {
    int depth = 0;
    for (Scripted& s : scripted)
        s.action = [this, &s, &depth] {
            if (depth++ == 0) {
                event.Fire(2.0f);
                for (Scripted& other : scripted)
                    if (&other != &s) event.Remove(ScriptedDelegate(other));
            }
        };
    event.Fire(1.0f);
    // The first one called fires again (all three called), then removes the
    // other two before the outer fire reaches them.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(CallsOf(calls[0]), 2);
    EXPECT_EQ(event.Size(), 1u);
}

TEST(EngineEventsTest, StartupEventWithoutDelegatesDoesNothing) {
    ASSERT_EQ(StartupEvent().Size(), 0u);
    StartupEvent().Fire();
    EXPECT_EQ(StartupEvent().Size(), 0u);
}

TEST(EngineEventsTest, FrameTimeEventReachesItsListenerUntilRemoved) {
    Listener listener;
    FrameTimeEvent().Add(MemberDelegate(listener));
    FrameTimeEvent().Fire(8.0f);
    FrameTimeEvent().Remove(MemberDelegate(listener));
    FrameTimeEvent().Fire(9.0f);
    EXPECT_EQ(listener.times, std::vector<float>{8.0f});
}

}  // namespace
