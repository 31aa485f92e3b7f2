// Helpers for the tests that render scene nodes on the headless context:
// passes made from small test stubs, flat-coloured materials and quad meshes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "startup/EngineStartup.h"
#include "graph/NodeRegistry.h"
#include "nodes/scene/StaticMeshNode.h"
#include "render/MeshBuffer.h"
#include "render/VertexFormat.h"
#include "nodes/scene/Material.h"
#include "shaders/Pass.h"
#include "shaders/StubLibrary.h"
#include "shaders/StubNode.h"
#include "tests/support/GLContext.h"

namespace scene_test {

// The passes need the library's "uber" stub.
inline void EnsureStubLibrary() {
    ASSERT_NE(TheStubLibrary, nullptr);
    if (!TheStubLibrary->Contains("uber")) LoadStubFolder(LUMO_SOURCE_DIR "/engine/main/");
    ASSERT_TRUE(TheStubLibrary->Contains("uber"));
}

// Positions through the drawable's gTransformation, or as they are (screen space).
inline const char* const kTransformVertex =
    ":name \"test/transform-vertex\"\r\n"
    ":input vec3 aPosition\r\n"
    ":global mat4 gTransformation\r\n"
    "SHADER\r\n"
    "{\r\n"
    "  gl_Position = lumoTransform(gTransformation, vec4(aPosition, 1.0));\r\n"
    "}\r\n";
inline const char* const kScreenVertex =
    ":name \"test/screen-vertex\"\r\n"
    ":input vec3 aPosition\r\n"
    "SHADER\r\n"
    "{\r\n"
    "  gl_Position = vec4(aPosition, 1.0);\r\n"
    "}\r\n";
inline const char* const kTintFragment =
    ":name \"test/tint-fragment\"\r\n"
    ":param vec4 tint\r\n"
    ":output vec4 colour\r\n"
    "SHADER\r\n"
    "{\r\n"
    "  colour = tint;\r\n"
    "}\r\n";

inline NodePtr Create(const char* displayName) {
    const NodeClass* record = NodeRegistry::Get().FindByName(displayName);
    EXPECT_NE(record, nullptr) << displayName;
    return record ? record->Create() : nullptr;
}

template <class T>
std::shared_ptr<T> CreateAs(const char* displayName) {
    return std::dynamic_pointer_cast<T>(Create(displayName));
}

enum Blending { kBlendingAlpha = 0, kBlendingAdditive = 1, kBlendingOff = 2 };

// A pass that paints `tint`, without culling. It owns its stubs through its slots.
inline std::shared_ptr<Pass> MakeTintPass(Vec4 tint, Blending blending, bool screenSpace = false) {
    auto pass = CreateAs<Pass>("Pass");
    auto vertex = std::make_shared<StubNode>();
    vertex->SetText(screenSpace ? kScreenVertex : kTransformVertex);
    auto fragment = std::make_shared<StubNode>();
    fragment->SetText(kTintFragment);
    auto colour = CreateAs<StaticValueNode<kVec4>>("Vec4");
    colour->SetValue(tint);
    Slot* tintSlot = fragment->FindSlot("tint");
    EXPECT_NE(tintSlot, nullptr);
    if (tintSlot) {
        EXPECT_TRUE(tintSlot->Connect(colour));
    }
    pass->SetFaceModeDefault(0.5f);
    pass->SetBlendingDefault(blending == kBlendingAlpha ? 0.0f : blending == kBlendingAdditive ? 0.5f : 1.0f);
    EXPECT_TRUE(pass->vertexShader.Connect(vertex));
    EXPECT_TRUE(pass->fragmentShader.Connect(fragment));
    return pass;
}

// A material with the given passes for stages 0, 1 and 2 (any may be null).
inline std::shared_ptr<Material> MakeMaterial(const NodePtr& shadow, const NodePtr& solid, const NodePtr& zPostpass) {
    auto material = CreateAs<Material>("Material");
    if (shadow) {
        EXPECT_TRUE(material->shadowPass.Connect(shadow));
    }
    if (solid) {
        EXPECT_TRUE(material->solidPass.Connect(solid));
    }
    if (zPostpass) {
        EXPECT_TRUE(material->zPostpass.Connect(zPostpass));
    }
    return material;
}

// A "Static Mesh" holding the rectangle x0..x1, y0..y1 at z = 0 (positions only).
inline std::shared_ptr<StaticMeshNode> MakeRectangle(float x0, float y0, float x1, float y1) {
    auto mesh = CreateAs<StaticMeshNode>("Static Mesh");
    MeshBuffer* buffer = TheVertexFormatRegistry->CreateMeshBuffer();
    const float vertices[4][3] = {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}};
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    EXPECT_TRUE(buffer->SetFormat(TheVertexFormatP, 4));
    buffer->UploadVertices(vertices);
    EXPECT_TRUE(buffer->SetIndexCount(6));
    buffer->UploadIndices(indices);
    mesh->SetMesh(buffer);
    return mesh;
}

}  // namespace scene_test
