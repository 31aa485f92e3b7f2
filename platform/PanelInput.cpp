#include "platform/PanelInput.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

namespace Platform {

namespace {

constexpr int kScancodes = 512;  // as many as Dear ImGui's KeysDown holds

// Keys pressed since the last frame began. The back-end tells Dear ImGui
// whether a key is down as its events come; a tap whose press and release
// both fall between two frames would never be seen down. Such a key stays
// down, with the modifiers held at its press, until a frame has begun.
struct KeyLatch {
    bool pressed[kScancodes] = {};
    bool released[kScancodes] = {};
    bool any = false;
    bool ctrl = false, shift = false, alt = false, super = false;
};
KeyLatch latch;

// Where the pointer is in the window, as its motion events tell: the
// back-end asks for it only while the window has the mouse's or the
// keyboard's focus, and X takes the mouse's focus away while a button held
// down grabs the pointer (a drag).
struct Pointer {
    bool known = false;
    float x = 0, y = 0;
};
Pointer pointer;

// Runs as events enter the queue (on this thread: the frame loop pumps it).
int ForwardEvent(void*, SDL_Event* event) {
    if (ImGui::GetCurrentContext() == nullptr) return 1;
    ImGui_ImplSDL2_ProcessEvent(event);
    if (event->type == SDL_MOUSEMOTION) {
        pointer = {true, static_cast<float>(event->motion.x), static_cast<float>(event->motion.y)};
        return 1;
    }
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_LEAVE &&
        (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) == 0) {
        pointer.known = false;
        return 1;
    }
    if (event->type != SDL_KEYDOWN && event->type != SDL_KEYUP) return 1;
    const int code = event->key.keysym.scancode;
    if (code < 0 || code >= kScancodes) return 1;
    ImGuiIO& io = ImGui::GetIO();
    if (event->type == SDL_KEYDOWN && !latch.pressed[code]) {
        latch.pressed[code] = true;
        latch.released[code] = false;
        // The modifiers held at any press since the last frame.
        latch.ctrl = (latch.any && latch.ctrl) || io.KeyCtrl;
        latch.shift = (latch.any && latch.shift) || io.KeyShift;
        latch.alt = (latch.any && latch.alt) || io.KeyAlt;
        latch.super = (latch.any && latch.super) || io.KeySuper;
        latch.any = true;
    } else if (event->type == SDL_KEYUP && latch.pressed[code]) {
        latch.released[code] = true;
        io.KeysDown[code] = true;
    }
    return 1;
}

}  // namespace

PanelInput::PanelInput(Window& owner) : window(owner) {
    window.MakeCurrent();
    SDL_Window* native = SDL_GL_GetCurrentWindow();
    if (native == nullptr) return;
    ready = ImGui_ImplSDL2_InitForOpenGL(native, SDL_GL_GetCurrentContext());
    if (ready) {
        latch = KeyLatch{};
        pointer = Pointer{};
        SDL_AddEventWatch(&ForwardEvent, nullptr);
    }
}

PanelInput::~PanelInput() {
    if (!ready) return;
    SDL_DelEventWatch(&ForwardEvent, nullptr);
    ImGui_ImplSDL2_Shutdown();
}

void PanelInput::NewFrame() {
    if (!ready) return;
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    if (pointer.known) io.MousePos = ImVec2(pointer.x, pointer.y);
    if (latch.any) {
        io.KeyCtrl = latch.ctrl;
        io.KeyShift = latch.shift;
        io.KeyAlt = latch.alt;
        io.KeySuper = latch.super;
    } else {
        const SDL_Keymod mods = SDL_GetModState();
        io.KeyCtrl = (mods & KMOD_CTRL) != 0;
        io.KeyShift = (mods & KMOD_SHIFT) != 0;
        io.KeyAlt = (mods & KMOD_ALT) != 0;
        io.KeySuper = (mods & KMOD_GUI) != 0;
    }
}

void PanelInput::FrameStarted() {
    if (!ready || !latch.any) return;
    ImGuiIO& io = ImGui::GetIO();
    for (int code = 0; code < kScancodes; ++code) {
        if (latch.released[code]) io.KeysDown[code] = false;
        latch.pressed[code] = latch.released[code] = false;
    }
    latch.any = false;
}

}  // namespace Platform
