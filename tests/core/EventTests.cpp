#include <gtest/gtest.h>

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

Delegate MemberDelegate(Listener& listener) { return Delegate::ForMember<Listener, &Listener::OnTime, float>(&listener); }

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
    Delegate victim;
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
