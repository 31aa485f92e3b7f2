// Draws the panels of Dear ImGui over the picture (`lumo studio`): its
// OpenGL 3 back-end on the engine's OpenGL, into the framebuffer bound (the
// window's, after the picture was presented). It leaves the OpenGL state as
// it found it.
//
// Made after ImGui::CreateContext, with the OpenGL layer up, and gone
// before ImGui::DestroyContext.
//
//   PanelRenderer panels;
//   each frame: panels.NewFrame(); ImGui::NewFrame(); ... ImGui::Render(); panels.Draw();
#pragma once

class PanelRenderer {
public:
    PanelRenderer();
    ~PanelRenderer();
    PanelRenderer(const PanelRenderer&) = delete;
    PanelRenderer& operator=(const PanelRenderer&) = delete;

    bool Ready() const { return ready; }
    // Makes the font texture and the program on the first frame.
    void NewFrame();
    // Draws what ImGui::Render laid out.
    void Draw();

private:
    bool ready = false;
};
