// The representations of the value types that flow through the graph.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/MathTypes.h"
#include "graph/Node.h"

// Made and owned by the OpenGL layer (render/Texture.h); the graph passes
// pointers to it along.
struct Texture;

template <ValueType N>
struct ValueRep;
template <> struct ValueRep<kFloat> { using Type = float; };
template <> struct ValueRep<kVec2> { using Type = Vec2; };
template <> struct ValueRep<kVec3> { using Type = Vec3; };
template <> struct ValueRep<kVec4> { using Type = Vec4; };
template <> struct ValueRep<kUint> { using Type = uint32_t; };
template <> struct ValueRep<kMatrix> { using Type = Matrix; };
template <> struct ValueRep<kString> { using Type = std::string; };
template <> struct ValueRep<kTexture> { using Type = Texture*; };

template <ValueType N>
using ValueOf = typename ValueRep<N>::Type;
