/*
 * Tests FloatSplineNode, a float node that sums a keyed base curve with optional noise, beat-spike
 * and quantizer layers. The tests cover its registry entry and parameter slots, and the hidden
 * Time slot that holds a private SceneTimeNode. They cover base-curve evaluation: empty, clamped
 * ends, linear, steps and Hermite segments. They also cover autotangent slopes, key insertion
 * order, ignored edits and independence from evaluation history. Keys go in through AddKeys in the
 * reader's order of calls. Time is driven with timeNode->SetValue, results are read with Value,
 * and a probe counts the ValueChanged messages sent downstream.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "graph/NodeRegistry.h"
#include "nodes/animation/FloatSplineNode.h"
#include "nodes/animation/TimeNodes.h"
#include "tests/support/MessageProbe.h"
#include "tests/support/Numbers.h"

namespace {


// One key to add: its time, its value, and whether its segment is linear; keys are smooth by
// default.
struct KeySpec {
    float time;
    float value;
    bool linear = false;
};

// Adds keys the way the document reader does: add, then the three flags.
void AddKeys(FloatSplineNode& spline, int component, const std::vector<KeySpec>& keys) {
    for (const KeySpec& k : keys) {
        // AddKey returns the index the key ended up at in time order, which can differ from the
        // insertion order, so the flags are set by that index.
        int index = spline.AddKey(component, k.time, k.value);
        // Autotangent is switched on right after the insert, so the slope of this key and of its
        // neighbours is computed from the keys present at that moment.
        spline.SetAutoTangent(component, index, true);
        spline.SetBreakpoint(component, index, false);
        spline.SetLinear(component, index, k.linear);
    }
}

// ---------------------------------------------------------------------------
// Slots

struct ParameterCase {
    const char* name;
    float defaultValue;
    float rangeMax;
};

TEST(FloatSplineNodeTest, ParameterSlotsAreNamedInputsWithTheirDefaults) {
    const NodeClass* record = NodeRegistry::Get().FindByName("Float Spline");
    ASSERT_NE(record, nullptr);
    NodePtr node = record->Create();
    auto* spline = dynamic_cast<FloatSplineNode*>(node.get());
    ASSERT_NE(spline, nullptr);
    EXPECT_EQ(node->GetValueType(), kFloat);

    // The rows are in the order GetInputs must list the parameters; every parameter's range starts
    // at 0, and only the noise velocity reaches 30.
    const ParameterCase cases[] = {
        {"Noise enabled", 0, 1},      {"Noise velocity", 20, 30},   {"Beat spike enabled", 0, 1},
        {"Beat spike length", 0.5f, 1}, {"Beat spike easing", 1, 1}, {"Quantizer freq", 0, 1},
    };
    ASSERT_EQ(node->GetInputs().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        auto* slot = dynamic_cast<FloatSlot*>(node->FindSlot(std::string(cases[i].name)));
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(node->GetInputs()[i], slot);  // inputs in table order
        EXPECT_EQ(slot->GetName(), InternSlotName(cases[i].name));
        EXPECT_TRUE(slot->IsDefault());
        EXPECT_EQ(slot->Get(), cases[i].defaultValue);
        EXPECT_EQ(slot->rangeMin, 0.0f);
        EXPECT_EQ(slot->rangeMax, cases[i].rangeMax);
    }
}

// Time cannot be found by name and is not among the inputs, but it is among the listed slots and
// holds the spline's own time node.
TEST(FloatSplineNodeTest, TimeSlotIsListedOnlyAndHoldsThePrivateTimeNode) {
    auto spline = std::make_shared<FloatSplineNode>();
    EXPECT_EQ(spline->FindSlot(std::string_view("Time")), nullptr);
    const auto& inputs = spline->GetInputs();
    EXPECT_EQ(std::find(inputs.begin(), inputs.end(), &spline->time), inputs.end());
    const auto& listed = spline->GetListed();
    EXPECT_NE(std::find(listed.begin(), listed.end(), &spline->time), listed.end());
    EXPECT_EQ(spline->time.GetHeldNode(), spline->timeNode);

    // Upstream collection reaches the private time node, so a scene finds it;
    // the parameters at their defaults are not entered.
    std::vector<NodePtr> upstream;
    spline->CollectUpstream(upstream, true);
    ASSERT_EQ(upstream.size(), 2u);
    // The time node comes before the spline that reads it, so an upstream walk yields the producer
    // first.
    EXPECT_EQ(upstream[0], spline->timeNode);
    EXPECT_EQ(upstream[1], spline);
}

// ---------------------------------------------------------------------------
// The base curve

struct CurveCase {
    const char* name;
    std::vector<KeySpec> keys;
    float x;
    float expected;
    float tolerance = 0;
};

class SplineCurveTest : public testing::TestWithParam<CurveCase> {};

// Only the base component gets keys, and the noise, spike and quantizer layers stay off at their 0
// defaults, so Value is the base curve alone; a tolerance of 0 demands an exact result.
TEST_P(SplineCurveTest, EvaluatesTheBaseCurve) {
    const CurveCase& c = GetParam();
    auto spline = std::make_shared<FloatSplineNode>();
    AddKeys(*spline, FloatSplineNode::kBase, c.keys);
    spline->timeNode->SetValue(c.x);
    EXPECT_NEAR(spline->Value(), c.expected, c.tolerance);
}

// Keys of a step: two keys at time 1, the later-inserted one starts the next segment.
const std::vector<KeySpec> kStepKeys = {{0, 0, true}, {1, 1, true}, {1, 5, true}, {2, 5, true}};
// Same times and values as the step, but no key is linear, so each segment is a smooth Hermite
// curve.
const std::vector<KeySpec> kSmoothStepKeys = {{0, 0}, {1, 1}, {1, 5}, {2, 5}};

// An empty curve gives 0, a single key gives its value everywhere, and times outside the keys
// clamp to the end keys. Linear midway gives 0 + 8·(1/4) = 2. The step's first segment runs
// linearly from 0 to 1, giving 0.75 at 0.75, and from time 1 the later key's 5 applies. Keys under
// 0.0001 apart yield the left value 2. Flat Hermite ends at u = 0.25 give 3·0.0625 − 2·0.015625 =
// 0.15625.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplineCurveTest,
    testing::Values(
        CurveCase{"EmptyAtZero", {}, 0, 0}, CurveCase{"EmptyLater", {}, 42, 0},
        CurveCase{"SingleKeyBefore", {{2, 7}}, -1, 7}, CurveCase{"SingleKeyAt", {{2, 7}}, 2, 7},
        CurveCase{"SingleKeyAfter", {{2, 7}}, 100, 7},
        CurveCase{"BeforeFirstKey", {{1, 3}, {2, 5}}, 0, 3}, CurveCase{"AtLastKey", {{1, 3}, {2, 5}}, 2, 5},
        CurveCase{"AfterLastKey", {{1, 3}, {2, 5}}, 9, 5},
        CurveCase{"LinearMidway", {{0, 0, true}, {4, 8}}, 1, 2},
        CurveCase{"StepRunsTowardsEarlierKey", kStepKeys, 0.75f, 0.75f, 1e-6f},
        CurveCase{"StepAtItsTime", kStepKeys, 1, 5}, CurveCase{"StepAfter", kStepKeys, 1.5f, 5},
        CurveCase{"SmoothStepJustBefore", kSmoothStepKeys, 0.9999f, 1, 1e-3f},
        CurveCase{"SmoothStepAtItsTime", kSmoothStepKeys, 1, 5},
        CurveCase{"ShortLinearSegmentYieldsLeftValue", {{1, 2, true}, {1.00005f, 9}}, 1.00002f, 2},
        // Flat end tangents: 3u² - 2u³.
        CurveCase{"HermiteFlatEnds", {{0, 0}, {1, 1}}, 0.25f, 0.15625f, 1e-6f},
        // Right key's slope (3 - 0) / (3 - 0) = 1: u = 0.5 gives 2·0.25 - 1·0.125.
        CurveCase{"HermiteInteriorTangent", {{0, 0}, {1, 1}, {3, 3}}, 0.5f, 0.375f, 1e-6f},
        CurveCase{"NegativeTime", {{0, 0, true}, {1, 1}}, -5, 0}),
    [](const testing::TestParamInfo<CurveCase>& p) { return p.param.name; });

// ---------------------------------------------------------------------------
// Keys and tangents

struct TangentCase {
    const char* name;
    std::vector<KeySpec> keys;  // in insertion order
    std::vector<float> slopes;  // per key, in time order
};

class SplineTangentTest : public testing::TestWithParam<TangentCase> {};

// After insertion the keys are in time order, and each key's in-tangent and out-tangent both equal
// the expected slope.
TEST_P(SplineTangentTest, AutotangentSlopesComeFromTheNeighbours) {
    FloatSplineNode spline;
    AddKeys(spline, FloatSplineNode::kBase, GetParam().keys);
    const auto& keys = spline.components[FloatSplineNode::kBase].keys;
    ASSERT_EQ(keys.size(), GetParam().slopes.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(keys[i].inTangent, GetParam().slopes[i]);
        EXPECT_FLOAT_EQ(keys[i].outTangent, GetParam().slopes[i]);
    }
}

// For the interior keys, the key at 1 gets (2 − 0)/(2 − 0) = 1 and the key at 2 gets (0 − 2)/(4 −
// 1) = −2/3. When keys are inserted out of order, the key at 1 gets (3 − 0)/(3 − 0) = 1. With
// close neighbours, the middle key's neighbours at 1 and 1.00005 differ by less than 0.0001, so
// its slope is 5 − 0 = 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplineTangentTest,
    testing::Values(TangentCase{"SingleKeyIsFlat", {{1, 4}}, {0}},
                    TangentCase{"EndsFlatInteriorFromNeighbours", {{0, 0}, {1, 2}, {2, 2}, {4, 0}},
                                {0, 1, -2.0f / 3.0f, 0}},
                    // Inserting before existing keys updates the neighbours too.
                    TangentCase{"InsertedOutOfOrder", {{3, 3}, {0, 0}, {1, 1}}, {0, 1, 0}},
                    // Neighbours closer than 0.0001: the value difference, undivided.
                    TangentCase{"CloseNeighboursUseTheDifference", {{1, 0}, {1, 2}, {1.00005f, 5}}, {0, 5, 0}}),
    [](const testing::TestParamInfo<TangentCase>& p) { return p.param.name; });

TEST(FloatSplineNodeTest, KeyWithoutAutotangentKeepsItsTangent) {
    FloatSplineNode spline;
    const int base = FloatSplineNode::kBase;
    spline.AddKey(base, 0, 0);
    const int manual = spline.AddKey(base, 1, 1);
    spline.SetAutoTangent(base, manual, false);
    // This key's autotangent is off, so adding a neighbour leaves its tangent at 0; switching
    // autotangent back on recomputes it as (3 − 0)/(3 − 0) = 1.
    spline.AddKey(base, 3, 3);  // would give the middle key slope 1
    EXPECT_EQ(spline.components[base].keys[1].outTangent, 0.0f);

    spline.SetAutoTangent(base, manual, true);
    EXPECT_FLOAT_EQ(spline.components[base].keys[1].outTangent, 1.0f);
}

TEST(FloatSplineNodeTest, AddKeyInsertsAfterKeysAtOrBeforeItsTime) {
    FloatSplineNode spline;
    const int base = FloatSplineNode::kBase;
    // The key at 2 lands at index 0, and the key at 1 then goes before it. A second key at 2 goes
    // after the first at index 2. Once that key is linear, the key at 3 inherits linear from the
    // key before it. The key at 0 has no predecessor, so it is not linear.
    EXPECT_EQ(spline.AddKey(base, 2, 20), 0);
    EXPECT_EQ(spline.AddKey(base, 1, 10), 0);
    EXPECT_EQ(spline.AddKey(base, 2, 21), 2);  // equal time: after the existing key
    spline.SetLinear(base, 2, true);
    EXPECT_EQ(spline.AddKey(base, 3, 30), 3);  // continues the linear segment before it
    EXPECT_EQ(spline.AddKey(base, 0, 0), 0);   // nothing before it: not linear

    std::vector<float> values;
    std::vector<bool> linear;
    for (const SplineKey& k : spline.components[base].keys) {
        values.push_back(k.value);
        linear.push_back(k.linear);
    }
    EXPECT_EQ(values, (std::vector<float>{0, 10, 20, 21, 30}));
    EXPECT_EQ(linear, (std::vector<bool>{false, false, false, true, true}));
}

TEST(FloatSplineNodeTest, EditsOutsideTheKeysAreIgnored) {
    auto spline = std::make_shared<FloatSplineNode>();
    const int base = FloatSplineNode::kBase;
    AddKeys(*spline, base, {{0, 1}, {1, 2}});
    spline->Value();
    auto probe = ProbeOn<kFloat>(spline);
    const std::vector<SplineKey> before = spline->components[base].keys;

    // Indices −1 and 1000 are out of range, and 2 is one past the last of two keys. Every setter
    // must ignore them without marking the node dirty.
    for (int index : {-1, 2, 1000}) {
        spline->SetAutoTangent(base, index, false);
        spline->SetBreakpoint(base, index, true);
        spline->SetLinear(base, index, true);
    }
    spline->SetLinear(FloatSplineNode::kNoise, 0, true);  // an empty component
    // An out-of-range component index makes AddKey return −1 and leaves all keys unchanged.
    EXPECT_EQ(spline->AddKey(FloatSplineNode::kComponentCount, 0, 1), -1);
    EXPECT_EQ(spline->AddKey(-1, 0, 1), -1);

    const auto& after = spline->components[base].keys;
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i].autotangent, before[i].autotangent);
        EXPECT_EQ(after[i].breakpoint, before[i].breakpoint);
        EXPECT_EQ(after[i].linear, before[i].linear);
    }
    // Ignored edits neither dirty the node nor send any message to the probe.
    EXPECT_TRUE(spline->IsClean());
    EXPECT_TRUE(probe->kinds.empty());
}

// The same component is evaluated over a run of times: forward, a jump back, single steps both
// ways, outside the keys, and NaN. Each result is compared with a fresh SplineFloatComponent
// holding the same keys, so any state a component keeps between Evaluate calls must not change the
// result.
TEST(FloatSplineNodeTest, ResultDoesNotDependOnTheSearchHint) {
    FloatSplineNode spline;
    const int base = FloatSplineNode::kBase;
    AddKeys(spline, base, {{0, 0}, {0.5f, 3, true}, {1, -1}, {1, 2}, {2.5f, 4}, {4, 0, true}, {6, 1}});
    const SplineComponent& warm = spline.components[base];

    // Forward playback, a jump back, single steps both ways, outside the keys, NaN.
    const float times[] = {-1, 0, 0.2f, 0.5f, 0.7f, 1, 1.5f, 3, 5, 7, 0.25f, 4, 3.9f, 4.1f, 0.9999f, kNaN, 2, -3, 8};
    for (float x : times) {
        SCOPED_TRACE(x);
        SplineFloatComponent cold;
        cold.keys = warm.keys;
        const float expected = cold.Evaluate(x);
        const float actual = spline.components[base].Evaluate(x);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(actual));
        } else {
            EXPECT_EQ(actual, expected);
        }
    }
}

// ---------------------------------------------------------------------------
// Layers

struct LayerCase {
    // One layer setup: parameter values with every layer off and an easing of 1, keys for each
    // component, the time to evaluate, and the expected output.
    const char* name;
    float noiseEnabled = 0;
    float spikeEnabled = 0;
    float spikeEasing = 1;
    float quantizer = 0;
    std::vector<KeySpec> components[FloatSplineNode::kComponentCount] = {};
    float x = 0;
    float expected = 0;
};

class SplineLayerTest : public testing::TestWithParam<LayerCase> {};

TEST_P(SplineLayerTest, AddsTheEnabledLayers) {
    const LayerCase& c = GetParam();
    auto spline = std::make_shared<FloatSplineNode>();
    spline->noiseEnabled.Default().SetValue(c.noiseEnabled);
    spline->beatSpikeEnabled.Default().SetValue(c.spikeEnabled);
    spline->beatSpikeEasing.Default().SetValue(c.spikeEasing);
    spline->quantizerFreq.Default().SetValue(c.quantizer);
    // Keys are added per component index, so a case can key any mix of base, noise, spike and
    // quantizer curves.
    for (int i = 0; i < FloatSplineNode::kComponentCount; ++i) AddKeys(*spline, i, c.components[i]);
    spline->timeNode->SetValue(c.x);
    EXPECT_NEAR(spline->Value(), c.expected, 1e-6f);
}

// The frequency component is a constant 1 and the intensity a constant 2, with the spike length
// left at its 0.5 default. The cases trace value = 2·(1 − phase/0.5)^easing: phase 0.25 gives 1,
// time −0.875 is phase 0.125 and gives 1.5, and easing 2 at phase 0.25 gives 2·0.5² = 0.5.
LayerCase Spike(const char* name, float x, float expected, float easing = 1) {
    LayerCase c{name};
    c.spikeEnabled = 1;
    c.spikeEasing = easing;
    c.components[FloatSplineNode::kBeatSpikeFrequency] = {{0, 1}};  // one spike per time unit
    c.components[FloatSplineNode::kBeatSpikeIntensity] = {{0, 2}};
    c.x = x;
    c.expected = expected;
    return c;
}

// The quantizer component runs linearly from 0 to 10 over times 0 to 10, so at 3.7 it reads 3.7. A
// step of 0.5 gives 3.5 and a step of 1 gives 3. A step of 0 or under 0.0001 turns the layer off,
// and the empty base leaves 0.
LayerCase Quantized(const char* name, float q, float x, float expected) {
    LayerCase c{name};
    c.quantizer = q;
    c.components[FloatSplineNode::kBeatQuantizer] = {{0, 0, true}, {10, 10}};
    c.x = x;
    c.expected = expected;
    return c;
}

// The base is a constant 1, and the noise component supplies the amplitude; an enabled value of
// 0.49 keeps noise off, 0.5 turns it on.
LayerCase Noise(const char* name, float enabled, std::vector<KeySpec> amplitude, float x, float expected) {
    LayerCase c{name};
    c.noiseEnabled = enabled;
    c.components[FloatSplineNode::kBase] = {{0, 1}};
    c.components[FloatSplineNode::kNoise] = std::move(amplitude);
    c.x = x;
    c.expected = expected;
    return c;
}

LayerCase AllLayers() {
    // The base gives 10 and the spike at time 3 (phase 0) gives 2. The quantizer with step 1 on
    // the value 3 of its component gives 3, so the total is 15.
    LayerCase c = Spike("AllLayersAddUp", 3, 10 + 2 + 3);
    c.quantizer = 1;
    c.components[FloatSplineNode::kBase] = {{0, 10}};
    c.components[FloatSplineNode::kBeatQuantizer] = {{0, 0, true}, {10, 10}};
    return c;
}

// The noise at x = 0.3 with amplitude 2 and the default velocity 20.
float NoiseAt03() {
    // The noise phase is time times velocity, here 0.3·20 = 6, fed to the sum of three sinusoids
    // scaled by 0.33 and the amplitude 2.
    const float w = 0.3f * 20.0f;
    return 2 * 0.33f * (sinf(0.67f * w) + cosf(2.43f * w) + cosf(3.81f * w + 0.5f));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplineLayerTest,
    testing::Values(
        Noise("NoiseOff", 0.49f, {{0, 2}}, 0.3f, 1), Noise("NoiseEmptyComponent", 1, {}, 0.3f, 1),
        Noise("NoiseOn", 0.5f, {{0, 2}}, 0.3f, 1 + NoiseAt03()),
        // Period 1, length 0.5: active in the first half of each beat.
        Spike("SpikeAtPhaseZero", 0, 2), Spike("SpikeOnLaterBeat", 3, 2), Spike("SpikeQuarterBeat", 0.25f, 1),
        Spike("SpikeEndOfLength", 0.5f, 0), Spike("SpikeSecondHalf", 0.75f, 0),
        Spike("SpikeNegativeTime", -0.875f, 1.5f), Spike("SpikeEasing2", 2.25f, 0.5f, 2),
        Spike("SpikeEasing0", 2.25f, 2, 0),
        [] {
            LayerCase c = Spike("SpikeDisabled", 0, 0);
            // 0.49 is below the 0.5 that switches a layer on, so the spike gives 0 even at phase
            // 0.
            c.spikeEnabled = 0.49f;
            return c;
        }(),
        [] {
            LayerCase c = Spike("SpikeTinyPeriod", 0.00001f, 0);
            // A frequency value this small gives no spike even just after time 0.
            c.components[FloatSplineNode::kBeatSpikeFrequency] = {{0, 0.00005f}};
            return c;
        }(),
        [] {
            LayerCase c = Spike("SpikeNoPeriod", 0, 0);
            // With no frequency keys there is no period, and the spike layer gives 0.
            c.components[FloatSplineNode::kBeatSpikeFrequency] = {};
            return c;
        }(),
        Quantized("QuantizerOff", 0, 3.7f, 0), Quantized("QuantizerHalf", 0.5f, 3.7f, 3.5f),
        Quantized("QuantizerWhole", 1, 3.7f, 3), Quantized("QuantizerTiny", 0.00009f, 3.7f, 0),
        AllLayers()),
    [](const testing::TestParamInfo<LayerCase>& p) { return p.param.name; });

// ---------------------------------------------------------------------------
// As a node

class FloatSplineNodeProtocolTest : public testing::Test {
protected:
    void SetUp() override {
        // The base is linear from (0, 0) to (10, 10), so the output equals the time in that range.
        // The quantizer component holds 100 but its step stays at 0, so that layer is off until a
        // test turns it on.
        AddKeys(*spline, FloatSplineNode::kBase, {{0, 0, true}, {10, 10}});
        AddKeys(*spline, FloatSplineNode::kBeatQuantizer, {{0, 100}});
        probe = ProbeOn<kFloat>(spline);
    }

    std::shared_ptr<FloatSplineNode> spline = std::make_shared<FloatSplineNode>();
    std::shared_ptr<MessageProbe<kFloat>> probe;
};

TEST_F(FloatSplineNodeProtocolTest, ReadsItsTimeFromThePrivateTimeNode) {
    // The private time node starts at 0.
    EXPECT_EQ(spline->Value(), 0.0f);  // no scene has set a time yet
    spline->timeNode->SetValue(2.5f);
    EXPECT_EQ(spline->Value(), 2.5f);
}

TEST_F(FloatSplineNodeProtocolTest, TellsDependentsOnceUntilEvaluatedAgain) {
    spline->Value();
    // The first read makes the spline clean. The first time change sends one ValueChanged, and
    // later changes while dirty send nothing, including the added key.
    spline->timeNode->SetValue(1);
    spline->timeNode->SetValue(2);  // already dirty: nothing more to tell
    spline->AddKey(FloatSplineNode::kBase, 5, 0);
    EXPECT_EQ(probe->Count(ValueChanged), 1);

    // The key at 0 is linear and the added key at 5 inherits linear, so the segment from value 0
    // to 0 keeps time 2 at 0. After that clean read, SetLinear sends a new message.
    EXPECT_EQ(spline->Value(), 0.0f);  // the new key at 5 continues the flat linear start
    spline->SetLinear(FloatSplineNode::kBase, 0, false);
    EXPECT_EQ(probe->Count(ValueChanged), 2);
    EXPECT_FALSE(spline->IsClean());
}

TEST_F(FloatSplineNodeProtocolTest, RemovedKeysAndRestoredKeysTellDependents) {
    // The keys are now (0, 0), (10, 10) and (20, 0), so time 10 reads 10.
    AddKeys(*spline, FloatSplineNode::kBase, {{20, 0}});
    spline->timeNode->SetValue(10);
    EXPECT_EQ(spline->Value(), 10.0f);
    const std::vector<SplineKey> keys = spline->components[FloatSplineNode::kBase].keys;
    // The middle key goes: its neighbours' tangents are each other's now
    // (both ends: flat), and the curve is the one of the keys left.
    spline->RemoveKey(FloatSplineNode::kBase, 1);
    EXPECT_EQ(probe->Count(ValueChanged), 1);
    EXPECT_EQ(spline->Value(), 0.0f);
    for (const SplineKey& key : spline->components[FloatSplineNode::kBase].keys) EXPECT_EQ(key.outTangent, 0.0f);
    // Removing a missing key or using an invalid component sends nothing and keeps both keys.
    spline->RemoveKey(FloatSplineNode::kBase, 5);  // no such key
    spline->RemoveKey(FloatSplineNode::kComponentCount, 0);
    EXPECT_EQ(probe->Count(ValueChanged), 1);
    EXPECT_EQ(spline->components[FloatSplineNode::kBase].keys.size(), 2u);
    // An undo puts the keys back as they were.
    spline->SetKeys(FloatSplineNode::kBase, keys);
    EXPECT_EQ(probe->Count(ValueChanged), 2);
    EXPECT_EQ(spline->Value(), 10.0f);
}

TEST_F(FloatSplineNodeProtocolTest, ParameterChangesReachTheOutput) {
    spline->timeNode->SetValue(3);
    EXPECT_EQ(spline->Value(), 3.0f);

    // Step 1 on the quantizer component's 100 gives 100, plus the base 3, so the output is 103.
    spline->quantizerFreq.Default().SetValue(1);
    EXPECT_EQ(probe->Count(ValueChanged), 1);
    EXPECT_EQ(spline->Value(), 103.0f);

    // A connected node replaces the default; the output follows the new
    // connection at once, without waiting for a value change.
    auto off = std::make_shared<FloatNode>();
    // The connected FloatNode reads 0, which switches the quantizer off, so the output drops back
    // to the base 3.
    EXPECT_TRUE(spline->quantizerFreq.Connect(off));
    EXPECT_EQ(probe->Count(ValueChanged), 2);
    EXPECT_EQ(spline->Value(), 3.0f);

    // Disconnecting with the flag set returns the slot to its default step of 1.
    spline->quantizerFreq.DisconnectAll(true);
    EXPECT_EQ(spline->Value(), 103.0f);
}

TEST_F(FloatSplineNodeProtocolTest, AnimatedParameterIsEvaluatedFirst) {
    auto driver = std::make_shared<FloatSplineNode>();
    AddKeys(*driver, FloatSplineNode::kBase, {{0, 1}});
    // A second spline with a constant 1 drives the quantizer step; reading the outer spline
    // computes the driver, which ends up clean.
    ASSERT_TRUE(spline->quantizerFreq.Connect(driver));
    spline->timeNode->SetValue(3);
    EXPECT_EQ(spline->Value(), 103.0f);
    EXPECT_TRUE(driver->IsClean());
}

TEST_F(FloatSplineNodeProtocolTest, DestroyedSplineTakesItsTimeNodeOutOfOtherSlots) {
    // What a scene's time slot does with the time node it collected.
    struct Holder : Node {
        // A node with a multi-input slot, standing in for a scene that collects time nodes.
        Holder() : times(this, nullptr, {.multi = true}) {}
        Slot times;
    };
    auto holder = std::make_shared<Holder>();
    std::weak_ptr<SceneTimeNode> timeNode = spline->timeNode;
    ASSERT_TRUE(holder->times.Connect(spline->timeNode));

    probe.reset();
    // After the spline goes, the holder's slot no longer counts the time node, and no other owner
    // keeps that time node alive.
    spline.reset();
    EXPECT_EQ(holder->times.GetCount(), 0u);
    EXPECT_TRUE(timeNode.expired());
}

}  // namespace
