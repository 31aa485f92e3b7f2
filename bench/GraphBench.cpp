// Message cascades and pull evaluation through deep and wide graphs.
#include <benchmark/benchmark.h>

#include <vector>

#include "graph/Slot.h"
#include "graph/ValueNode.h"

namespace {

// A float node with one float input that passes its value on, like the
// arithmetic nodes do: dirty on a connection or value change, forwards
// ValueChanged to its dependents.
class PassNode : public ValueNode<kFloat> {
public:
    PassNode() : input(this, InternSlotName("X"), {.input = true, .named = true}) {}
    const void* GetValue() override {
        Evaluate();
        return &output;
    }
    void Operate() override { output = input.Get() + 1.0f; }
    void HandleMessage(const Message& message) override {
        if (message.kind == SlotConnectionChanged || message.kind == ValueChanged) {
            clean = false;
            NotifyDependents(ValueChanged);
        }
    }
    ValueSlot<kFloat> input;

private:
    float output = 0;
};

struct Chain {
    std::shared_ptr<StaticValueNode<kFloat>> source = std::make_shared<StaticValueNode<kFloat>>();
    std::vector<std::shared_ptr<PassNode>> nodes;
    explicit Chain(int length) {
        for (int i = 0; i < length; ++i) {
            auto node = std::make_shared<PassNode>();
            if (nodes.empty()) {
                node->input.Connect(source);
            } else {
                node->input.Connect(nodes.back());
            }
            nodes.push_back(node);
        }
    }
};

// A new value at the head of a chain travels down every node, then the tail
// pulls the whole chain.
void BM_DeepChainValueChange(benchmark::State& state) {
    Chain chain(static_cast<int>(state.range(0)));
    float v = 0;
    for (auto _ : state) {
        chain.source->SetValue(v += 1.0f);
        benchmark::DoNotOptimize(chain.nodes.back()->GetValue());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeepChainValueChange)->Arg(1000)->Arg(100000);

// A connection change at the head posts UpstreamConnectionChanged down the chain.
void BM_DeepChainConnectionCascade(benchmark::State& state) {
    Chain chain(static_cast<int>(state.range(0)));
    auto other = std::make_shared<StaticValueNode<kFloat>>();
    bool flip = false;
    for (auto _ : state) {
        chain.nodes.front()->input.Connect((flip = !flip) ? NodePtr(other) : NodePtr(chain.source));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeepChainConnectionCascade)->Arg(1000)->Arg(100000);

// One value read by many consumers: every consumer hears the change once.
void BM_WideFanOutValueChange(benchmark::State& state) {
    auto source = std::make_shared<StaticValueNode<kFloat>>();
    std::vector<std::shared_ptr<PassNode>> consumers;
    for (int i = 0; i < state.range(0); ++i) {
        consumers.push_back(std::make_shared<PassNode>());
        consumers.back()->input.Connect(source);
    }
    float v = 0;
    for (auto _ : state) {
        source->SetValue(v += 1.0f);
        for (auto& consumer : consumers) benchmark::DoNotOptimize(consumer->GetValue());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WideFanOutValueChange)->Arg(1000)->Arg(100000);

// Building and tearing down a deep chain (the teardown is iterative).
void BM_DeepChainBuildAndDestroy(benchmark::State& state) {
    for (auto _ : state) {
        Chain chain(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(chain.nodes.back().get());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DeepChainBuildAndDestroy)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
