// "Float Spline": the animation curve. A float value node whose output is a
// keyframed curve of the clip-local time (five key lists: base, noise
// amplitude, beat-spike frequency and intensity, quantized steps), shaped by
// float value slots that can themselves be animated.
#pragma once

#include <vector>

#include "graph/ValueNode.h"

class SceneTimeNode;

struct SplineKey {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;
    bool linear = false;
    bool autotangent = true;
    bool breakpoint = false;
};

class SplineComponent {
public:
    virtual ~SplineComponent() = default;
    virtual void UpdateTangent(int index) = 0;
    // Value at time x; sequential times cost constant time per call.
    float Evaluate(float x);

    std::vector<SplineKey> keys;
    int cachedIndex = -1;
};

class SplineFloatComponent final : public SplineComponent {
public:
    void UpdateTangent(int index) override;
};

class FloatSplineNode : public ValueNode<kFloat> {
public:
    enum Component : int { kBase = 0, kNoise = 1, kBeatSpikeFrequency = 2, kBeatSpikeIntensity = 3, kBeatQuantizer = 4 };
    static constexpr int kComponentCount = 5;

    FloatSplineNode();
    ~FloatSplineNode() override;

    const void* GetValue() override;
    void Operate() override;
    // The pull evaluation of the node (the curve at time x is below).
    using Node::Evaluate;
    void HandleMessage(const Message& message) override;

    // Key editing; an index outside the component's keys is ignored.
    int AddKey(int component, float time, float value);
    void SetAutoTangent(int component, int index, bool flag);
    void SetBreakpoint(int component, int index, bool flag);
    void SetLinear(int component, int index, bool flag);
    // Removes a key; the tangents of its neighbours follow.
    void RemoveKey(int component, int index);
    // The component's keys as they were taken from it (an editor's undo).
    void SetKeys(int component, std::vector<SplineKey> keys);

    // The curve with all its layers at time x.
    float Evaluate(float x);

    ValueSlot<kFloat> noiseEnabled;
    ValueSlot<kFloat> noiseVelocity;
    ValueSlot<kFloat> beatSpikeEnabled;
    ValueSlot<kFloat> beatSpikeLength;
    ValueSlot<kFloat> beatSpikeEasing;
    ValueSlot<kFloat> quantizerFreq;
    std::shared_ptr<SceneTimeNode> timeNode;
    ValueSlot<kFloat> time;
    SplineFloatComponent components[kComponentCount];

private:
    void MarkDirty();
    // The one setter behind the three flag setters; `tangentDepends` says
    // whether the key's tangent is computed from the flag.
    void SetKeyFlag(int component, int index, bool SplineKey::*member, bool flag, bool tangentDepends);
    float output = 0;
};
