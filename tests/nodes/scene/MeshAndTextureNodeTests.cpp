/*
 * Checks that StaticMeshNode and TextureNode own the GL resource they are given. Each starts empty
 * with no resource and becomes Ready once one is set. Each frees the old resource when a different
 * one arrives, keeps it when the same one is set again, and frees its current one when the node is
 * destroyed. Ownership shows in the vertex-format registry's mesh-buffer count and in glIsBuffer
 * and glIsTexture on the saved GL names.
 */
#include <gtest/gtest.h>

#include <memory>

#include "graph/NodeRegistry.h"
#include "nodes/scene/TextureNode.h"
#include "graph/ValueNode.h"
#include "nodes/scene/StaticMeshNode.h"
#include "render/MeshBuffer.h"
#include "render/Textures.h"
#include "render/VertexFormat.h"
#include "tests/support/GLContext.h"

namespace {

// A GL context is all these tests need from the fixture.
class SceneNodeTest : public GLTest {};

TEST_F(SceneNodeTest, StaticMeshOwnsOneBufferAtATime) {
    const NodeClass* record = NodeRegistry::Get().FindByName("Static Mesh");
    ASSERT_NE(record, nullptr);
    NodePtr created = record->Create();
    auto mesh = std::dynamic_pointer_cast<StaticMeshNode>(created);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetMeshBuffer(), nullptr);
    EXPECT_EQ(mesh->GetState(), ResourceState::Empty);

    VertexFormatRegistry& registry = *TheVertexFormatRegistry;
    // The registry counts live mesh buffers, so creating one raises the count and freeing one
    // lowers it.
    const size_t before = registry.MeshBufferCount();
    MeshBuffer* first = registry.CreateMeshBuffer();
    ASSERT_TRUE(first->SetFormat(TheVertexFormatP, 3));
    const uint32_t firstName = first->vertexBuffer;
    mesh->SetMesh(first);
    EXPECT_EQ(mesh->GetMeshBuffer(), first);
    EXPECT_EQ(mesh->GetState(), ResourceState::Ready);

    // A second buffer releases the first.
    MeshBuffer* second = registry.CreateMeshBuffer();
    mesh->SetMesh(second);
    EXPECT_EQ(mesh->GetMeshBuffer(), second);
    // The count is back to one above the start, and the first buffer's GL name no longer exists.
    EXPECT_EQ(registry.MeshBufferCount(), before + 1);
    EXPECT_FALSE(glIsBuffer(firstName));

    // Setting the same buffer again keeps it.
    mesh->SetMesh(second);
    EXPECT_EQ(registry.MeshBufferCount(), before + 1);

    // Both pointers share the node, so the node and its buffer are destroyed only after the second
    // reset.
    created.reset();
    mesh.reset();
    EXPECT_EQ(registry.MeshBufferCount(), before);
}

TEST_F(SceneNodeTest, TextureNodeOwnsItsRecord) {
    const NodeClass* record = NodeRegistry::Get().FindByName("Texture");
    ASSERT_NE(record, nullptr);
    auto node = std::dynamic_pointer_cast<TextureNode>(record->Create());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Value(), nullptr);
    EXPECT_EQ(node->GetState(), ResourceState::Empty);

    Texture* first = CreateImageTexture(2, 2, kTextureRGBA8, nullptr);
    ASSERT_NE(first, nullptr);
    // The GL name is saved up front because the record is freed when it is replaced.
    const uint32_t firstName = first->glName;
    node->SetValue(first);
    EXPECT_EQ(node->Value(), first);
    EXPECT_EQ(node->GetState(), ResourceState::Ready);
    node->SetValue(first);  // the same record: kept
    EXPECT_TRUE(glIsTexture(firstName));

    Texture* second = CreateImageTexture(2, 2, kTextureRGBA8, nullptr);
    const uint32_t secondName = second->glName;
    node->SetValue(second);
    EXPECT_FALSE(glIsTexture(firstName));
    EXPECT_EQ(node->Value(), second);

    node.reset();
    EXPECT_FALSE(glIsTexture(secondName));
}

}  // namespace
