#include "nodes/animation/FloatSplineNode.h"

#include <algorithm>
#include <cmath>

#include "graph/NodeRegistry.h"
#include "nodes/animation/TimeNodes.h"

namespace {

const SlotName kNoiseEnabledName = InternSlotName("Noise enabled");
const SlotName kNoiseVelocityName = InternSlotName("Noise velocity");
const SlotName kBeatSpikeEnabledName = InternSlotName("Beat spike enabled");
const SlotName kBeatSpikeLengthName = InternSlotName("Beat spike length");
const SlotName kBeatSpikeEasingName = InternSlotName("Beat spike easing");
const SlotName kQuantizerFreqName = InternSlotName("Quantizer freq");
const SlotName kTimeName = InternSlotName("Time");

// Below this, a time distance counts as zero.
constexpr float kTimeEpsilon = 0.0001f;

}  // namespace

// ---------------------------------------------------------------------------
// Components

float SplineComponent::Evaluate(float x) {
    const int n = static_cast<int>(keys.size());
    // The cached index is only where the search starts. A NaN time matches no
    // key, so it starts cold: the result must not depend on earlier calls.
    int k = (cachedIndex >= 0 && cachedIndex < n && !std::isnan(x)) ? cachedIndex : -1;
    while (k < n - 1 && x >= keys[k + 1].time) ++k;
    while (k >= 0 && keys[k].time > x) --k;
    cachedIndex = k;  // the last key at or before x, or -1

    if (n == 0) return 0;
    if (k < 0) return keys[0].value;           // before the first key
    if (k >= n - 1) return keys[n - 1].value;  // at or after the last key

    const SplineKey& left = keys[k];
    const SplineKey& right = keys[k + 1];
    const float dt = right.time - left.time;
    if (left.linear) {
        if (dt <= kTimeEpsilon) return left.value;
        return ((x - left.time) * right.value + (right.time - x) * left.value) / dt;
    }
    // Cubic Hermite, tangents in value per time unit. Here left.time <= x <
    // right.time, so dt is positive.
    const float u = (x - left.time) / dt;
    const float dv = right.value - left.value;
    const float m0 = left.outTangent;
    const float m1 = right.inTangent;
    return left.value + m0 * dt * u + (3 * dv - (2 * m0 + m1) * dt) * (u * u) +
           ((m0 + m1) * dt - 2 * dv) * (u * u * u);
}

void SplineFloatComponent::UpdateTangent(int index) {
    if (index < 0 || index >= static_cast<int>(keys.size())) return;
    SplineKey& key = keys[index];
    if (!key.autotangent) return;
    float slope = 0;  // the first and last keys are flat
    if (index > 0 && index < static_cast<int>(keys.size()) - 1) {
        const float dv = keys[index + 1].value - keys[index - 1].value;
        const float dt = keys[index + 1].time - keys[index - 1].time;
        slope = dt > kTimeEpsilon ? dv / dt : dv;
    }
    key.inTangent = slope;
    key.outTangent = slope;
}

// ---------------------------------------------------------------------------
// The node

FloatSplineNode::FloatSplineNode()
    : noiseEnabled(this, kNoiseEnabledName, {.input = true, .named = true}, 0, 1),
      noiseVelocity(this, kNoiseVelocityName, {.input = true, .named = true}, 0, 30),
      beatSpikeEnabled(this, kBeatSpikeEnabledName, {.input = true, .named = true}, 0, 1),
      beatSpikeLength(this, kBeatSpikeLengthName, {.input = true, .named = true}, 0, 1),
      beatSpikeEasing(this, kBeatSpikeEasingName, {.input = true, .named = true}, 0, 1),
      quantizerFreq(this, kQuantizerFreqName, {.input = true, .named = true}, 0, 1),
      timeNode(std::make_shared<SceneTimeNode>()),
      // Listed only: upstream collection finds the private time node through
      // it, but it is neither pulled nor addressable by documents.
      time(this, kTimeName, SlotOptions{}, 0, 1) {
    time.Connect(timeNode);
    noiseVelocity.SetDefault(20);
    beatSpikeEasing.SetDefault(1);
    beatSpikeLength.SetDefault(0.5f);
}

FloatSplineNode::~FloatSplineNode() {
    // A scene may still hold the private time node from its last collection.
    if (timeNode) timeNode->DetachFromAll();
}

const void* FloatSplineNode::GetValue() {
    Node::Evaluate();
    return &output;
}

void FloatSplineNode::Operate() { output = Evaluate(time.Get()); }

void FloatSplineNode::HandleMessage(const Message& message) {
    // A reconnected parameter changes the curve as much as a new value does.
    if (message.kind == ValueChanged || message.kind == SlotConnectionChanged) MarkDirty();
}

void FloatSplineNode::MarkDirty() {
    if (!clean) return;
    clean = false;
    NotifyDependents(ValueChanged);
}

int FloatSplineNode::AddKey(int component, float keyTime, float value) {
    if (component < 0 || component >= kComponentCount) return -1;
    SplineFloatComponent& target = components[component];
    std::vector<SplineKey>& keys = target.keys;
    // A key goes after every key at or before its time.
    const auto at = std::upper_bound(keys.begin(), keys.end(), keyTime,
                                     [](float t, const SplineKey& key) { return t < key.time; });
    const int index = static_cast<int>(at - keys.begin());
    SplineKey key;
    key.time = keyTime;
    key.value = value;
    key.autotangent = true;
    key.breakpoint = false;
    key.linear = index > 0 && keys[index - 1].linear;
    keys.insert(at, key);
    target.UpdateTangent(index - 1);
    target.UpdateTangent(index);
    target.UpdateTangent(index + 1);
    MarkDirty();
    return index;
}

void FloatSplineNode::RemoveKey(int component, int index) {
    if (component < 0 || component >= kComponentCount) return;
    SplineFloatComponent& target = components[component];
    if (index < 0 || index >= static_cast<int>(target.keys.size())) return;
    target.keys.erase(target.keys.begin() + index);
    target.cachedIndex = -1;
    // Its neighbours are now each other's.
    target.UpdateTangent(index - 1);
    target.UpdateTangent(index);
    MarkDirty();
}

void FloatSplineNode::SetKeys(int component, std::vector<SplineKey> keys) {
    if (component < 0 || component >= kComponentCount) return;
    components[component].keys = std::move(keys);
    components[component].cachedIndex = -1;
    MarkDirty();
}

void FloatSplineNode::SetAutoTangent(int component, int index, bool flag) {
    SetKeyFlag(component, index, &SplineKey::autotangent, flag, true);
}

void FloatSplineNode::SetBreakpoint(int component, int index, bool flag) {
    SetKeyFlag(component, index, &SplineKey::breakpoint, flag, true);
}

void FloatSplineNode::SetLinear(int component, int index, bool flag) {
    // The tangent of a key does not depend on its being linear.
    SetKeyFlag(component, index, &SplineKey::linear, flag, false);
}

void FloatSplineNode::SetKeyFlag(int component, int index, bool SplineKey::*member, bool flag, bool tangentDepends) {
    if (component < 0 || component >= kComponentCount) return;
    SplineFloatComponent& target = components[component];
    if (index < 0 || index >= static_cast<int>(target.keys.size())) return;
    target.keys[index].*member = flag;
    if (tangentDepends) target.UpdateTangent(index);
    MarkDirty();
}

float FloatSplineNode::Evaluate(float x) {
    const float base = components[kBase].Evaluate(x);

    float noise = 0;
    if (!(noiseEnabled.Get() < 0.5f)) {
        const float w = x * noiseVelocity.Get();
        const float amplitude = components[kNoise].Evaluate(x);
        noise = amplitude * 0.33f * (sinf(0.67f * w) + cosf(2.43f * w) + cosf(3.81f * w + 0.5f));
    }

    // A spike jumps up at every multiple of the period and decays to 0 over
    // the spike length.
    float spike = 0;
    if (beatSpikeEnabled.Get() >= 0.5f) {
        const float period = components[kBeatSpikeFrequency].Evaluate(x);
        const float length = beatSpikeLength.Get();
        if (period >= kTimeEpsilon && length >= kTimeEpsilon) {
            const float phase = x - floorf(x / period) * period;
            if (phase <= length) {
                spike = powf(1 - phase / length, beatSpikeEasing.Get()) *
                        components[kBeatSpikeIntensity].Evaluate(x);
            }
        }
    }

    // The quantized layer holds each value for one quantizer period.
    float quantized = 0;
    const float q = quantizerFreq.Get();
    if (!(q < kTimeEpsilon)) quantized = components[kBeatQuantizer].Evaluate(floorf(x / q) * q);

    return ((base + noise) + spike) + quantized;
}

