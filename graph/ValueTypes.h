// The representations of the value types that flow through the graph, and
// the Texture record a texture value points to.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "graph/Node.h"

struct Vec2 {
    float x = 0, y = 0;
    bool operator==(const Vec2& o) const { return x == o.x && y == o.y; }
};
struct Vec3 {
    float x = 0, y = 0, z = 0;
    bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct Vec4 {
    float x = 0, y = 0, z = 0, w = 0;
    bool operator==(const Vec4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};
// Row r, column c at index 4·r + c; points are column vectors.
struct Matrix {
    float m[16] = {};
    bool operator==(const Matrix& o) const {
        for (int i = 0; i < 16; ++i)
            if (m[i] != o.m[i]) return false;
        return true;
    }
};

// Pixel format codes: 0 RGBA8, 1 RGBA16, 2 RGBA16F, 3 RGBA32F, 4 depth (32-bit float).
enum TextureFormat : int {
    kTextureRGBA8 = 0,
    kTextureRGBA16 = 1,
    kTextureRGBA16F = 2,
    kTextureRGBA32F = 3,
    kTextureDepth32F = 4,
};

int BytesPerPixel(int format);

// A texture made by the OpenGL layer. `pixels` is a CPU copy (null for
// render targets); the record owns it.
struct Texture {
    int format = kTextureRGBA8;
    int width = 0;
    int height = 0;
    std::unique_ptr<uint8_t[]> pixels;
    uint32_t byteSize = 0;
    uint32_t glName = 0;
    bool multisampled = false;
};

template <int N>
struct ValueRep;
template <> struct ValueRep<kFloat> { using Type = float; };
template <> struct ValueRep<kVec2> { using Type = Vec2; };
template <> struct ValueRep<kVec3> { using Type = Vec3; };
template <> struct ValueRep<kVec4> { using Type = Vec4; };
template <> struct ValueRep<kUint> { using Type = uint32_t; };
template <> struct ValueRep<kMatrix> { using Type = Matrix; };
template <> struct ValueRep<kString> { using Type = std::string; };
template <> struct ValueRep<kTexture> { using Type = Texture*; };

template <int N>
using ValueOf = typename ValueRep<N>::Type;
