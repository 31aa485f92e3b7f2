// The engine's small math types: vectors of 2, 3 and 4 floats and the 4 x 4
// matrix. Plain records; the operations on them live with their users
// (nodes/scene/SceneMath.h).
#pragma once

inline constexpr float kPi = 3.1415927f;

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
