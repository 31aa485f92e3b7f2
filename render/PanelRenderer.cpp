#include "render/PanelRenderer.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "render/OpenGLAPI.h"

namespace {

// The panels' shaders in the GLSL of the engine's contexts (4.3 core and later).
constexpr const char* kGlslVersion = "#version 410 core";

}  // namespace

PanelRenderer::PanelRenderer() { ready = ImGui_ImplOpenGL3_Init(kGlslVersion); }

PanelRenderer::~PanelRenderer() {
    if (ready) ImGui_ImplOpenGL3_Shutdown();
}

void PanelRenderer::NewFrame() {
    if (ready) ImGui_ImplOpenGL3_NewFrame();
}

void PanelRenderer::Draw() {
    ImDrawData* data = ImGui::GetDrawData();
    if (!ready || data == nullptr) return;
    // Over the window's picture, through the engine's cache of what is bound.
    if (TheOpenGLAPI != nullptr) TheOpenGLAPI->BindFramebuffer(0);
    ImGui_ImplOpenGL3_RenderDrawData(data);
}
