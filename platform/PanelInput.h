// The window's mouse and keyboard for the panels drawn over the picture
// (`lumo studio`): Dear ImGui's SDL2 back-end, fed every event as it enters
// the window's queue, so that a click between two frames is not lost.
//
// Made after ImGui::CreateContext, with the window's context current, and
// gone before ImGui::DestroyContext; NewFrame before each ImGui::NewFrame.
//
//   ImGui::CreateContext();
//   Platform::PanelInput input(window);
//   each frame: input.NewFrame(); ImGui::NewFrame(); input.FrameStarted(); ...
#pragma once

#include "platform/Window.h"

namespace Platform {

class PanelInput {
public:
    explicit PanelInput(Window& window);
    ~PanelInput();
    PanelInput(const PanelInput&) = delete;
    PanelInput& operator=(const PanelInput&) = delete;

    // False when the back-end could not start (the panels then take no input).
    bool Ready() const { return ready; }
    // The mouse, the keys and the window's size for the next frame.
    void NewFrame();
    // After ImGui::NewFrame: a key pressed and released since the last
    // frame, seen down by this one, is let go.
    void FrameStarted();

private:
    Window& window;
    bool ready = false;
};

}  // namespace Platform
