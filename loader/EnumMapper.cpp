/*
 * Defines the texture-type and spline-component name tables, each closed by an entry with code -1,
 * and hands out one static mapper over each.
 */
#include "loader/EnumMapper.h"

namespace {
constexpr EnumMapperEntry kTextureTypes[] = {
    {"RGBA8", 0}, {"RGBA16", 1}, {"RGBA16F", 2}, {"RGBA32F", 3}, {"", -1},
};
// Entries need not follow code order: lookups scan until the code -1 entry.
constexpr EnumMapperEntry kSplineComponents[] = {
    {"base", 0}, {"noise", 1}, {"beat_spike_intensity", 3}, {"beat_spike_frequency", 2}, {"beat_quantizer", 4},
    {"", -1},
};
}  // namespace

const EnumMapper& TextureTypeNames() {
    static constexpr EnumMapper mapper(kTextureTypes);
    return mapper;
}

const EnumMapper& SplineComponentNames() {
    static constexpr EnumMapper mapper(kSplineComponents);
    return mapper;
}
