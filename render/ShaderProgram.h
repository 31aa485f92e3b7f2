// A linked GLSL program with what the engine needs to feed it: the members
// of its uniform block "Uniforms" (name, value type, byte offset), its
// sampler uniforms (name, location) and its active vertex attributes (name,
// value type, location, attribute index). Made by
// OpenGLAPI::CreateShaderFromSource; destroying it deletes the program, both
// shaders and the uniform buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/ValueType.h"
#include "render/VertexFormat.h"

class ShaderProgram {
public:
    struct Uniform {
        std::string name;
        ValueType valueType = kFloat;  // float, vec2, vec3, vec4 or matrix (none for other types)
        int offset = 0;     // bytes from the start of the block
    };
    struct Sampler {
        std::string name;
        int location = -1;
    };
    struct Attribute {
        std::string name;
        ValueType valueType = kFloat;  // float … vec4 (none for other types)
        int location = -1;
        VertexAttribute index = VertexAttribute::Unrecognized;
    };

    ShaderProgram() = default;
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    uint32_t program = 0;
    uint32_t vertexShader = 0;
    uint32_t fragmentShader = 0;
    uint32_t uniformBuffer = 0;
    std::vector<Uniform> uniforms;
    std::vector<Sampler> samplers;
    std::vector<Attribute> attributes;
    int blockSize = 0;  // bytes of the "Uniforms" block, 0 when the program has none
};

using ShaderProgramPtr = std::shared_ptr<ShaderProgram>;
