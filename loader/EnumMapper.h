// Name tables of the document format: an array of {name, code} entries
// closed by an entry with an empty name and code -1; lookups are linear and
// exact.
#pragma once

#include <string_view>

struct EnumMapperEntry {
    const char* name;
    int code;
};

class EnumMapper {
public:
    constexpr explicit EnumMapper(const EnumMapperEntry* entries) : entries(entries) {}
    // The code of `name`, or -1.
    int Code(std::string_view name) const {
        for (const EnumMapperEntry* e = entries; e->code >= 0; ++e)
            if (name == e->name) return e->code;
        return -1;
    }
    // The name of `code`, or null.
    const char* Name(int code) const {
        for (const EnumMapperEntry* e = entries; e->code >= 0; ++e)
            if (e->code == code) return e->name;
        return nullptr;
    }

private:
    const EnumMapperEntry* entries;
};

// "RGBA8" 0, "RGBA16" 1, "RGBA16F" 2, "RGBA32F" 3.
const EnumMapper& TextureTypeNames();
// "base" 0, "noise" 1, "beat_spike_intensity" 3, "beat_spike_frequency" 2, "beat_quantizer" 4.
const EnumMapper& SplineComponentNames();
