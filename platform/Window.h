// The player's window, its OpenGL context, input, clock and buffer swap.
//
// This is the only part of the program that talks to the window system (SDL2).
// It opens one of three kinds of output, each with an OpenGL 4.3 core context
// (a later version is accepted):
//   - Windowed: a 1280 × 720 window titled "mervane demo";
//   - FullScreen: a window covering the primary screen, cursor hidden;
//   - Headless: a window on SDL's "offscreen" driver, whose context is a real
//     EGL context (Mesa llvmpipe on machines without a GPU). Windowed and
//     full-screen requests fall back to it by themselves when there is no
//     display (no DISPLAY, no WAYLAND_DISPLAY, or the display cannot be opened).
// It does not load OpenGL entry points (render/OpenGLAPI does that once the
// context is current) and it draws nothing.
//
// Headless start-up for tools and tests:
//   auto window = Platform::Window::Create(Platform::WindowMode::Headless);
//   if (window) { EngineStartup(); ... EngineShutdown(); }
//   window.reset();
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {

enum class WindowMode { Windowed, FullScreen, Headless };

// The keys a live player acts on; every other key is ignored.
enum class Key { Escape, Space, Left, Right, PageUp, PageDown, Home, L, R };

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
constexpr const char* kWindowTitle = "mervane demo";
constexpr int kGLMajorVersion = 4;
constexpr int kGLMinorVersion = 3;

class Window {
public:
    // Opens the output and makes its context current. `width` and `height`
    // size a headless output (the windowed size is fixed, the full-screen size
    // is the screen's). Logs and returns null when no context can be made.
    static std::unique_ptr<Window> Create(WindowMode mode, int width = kWindowWidth,
                                          int height = kWindowHeight);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // What was really opened: Headless also when a windowed or full-screen
    // request fell back to the offscreen driver.
    WindowMode GetMode() const { return mode; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    std::string GetTitle() const;
    bool IsCursorHidden() const;
    // Version of the context as the driver created it, e.g. 4.5.
    int GetContextMajorVersion() const { return contextMajor; }
    int GetContextMinorVersion() const { return contextMinor; }
    bool IsCoreProfile() const { return coreProfile; }

    // Takes at most one pending event off the queue and handles it; returns
    // true when there was one. Closing the window (or a quit request) clears
    // the run flag.
    bool HandleOneEvent();
    // How many events HandleOneEvent took so far: a change tells that
    // something came from the window system (a key, the mouse, a resize).
    uint64_t EventsTaken() const { return eventsTaken; }
    // Waits until an event is in the queue, at most `seconds`; true when
    // one is. The event stays there for HandleOneEvent.
    bool WaitForEvent(double seconds);
    // False once the window was closed.
    bool IsRunning() const { return running; }
    // True while Escape is held, or when it was pressed since the last call
    // (a tap between two frames is not lost).
    bool IsEscapeDown();

    // Takes the oldest key press (auto-repeats included) not taken yet;
    // false when there is none. Presses are recorded as events enter the
    // queue, so pumping the queue (HandleOneEvent) is what brings them in;
    // only the latest kKeyPressesKept are kept.
    static constexpr int kKeyPressesKept = 32;
    bool TakeKeyPress(Key& key);
    // Drops the key presses not taken yet (keys typed into a text field of
    // the panels are not the player's).
    void ForgetKeyPresses();

    void SetTitle(const std::string& title);

    // Queue a close request, or an Escape key press, as if they came from
    // the window system (for automation and tests).
    void PostCloseRequest();
    void PostEscapePress();

    void MakeCurrent();
    void SwapBuffers();
    // How many times a second the screen the window is on shows a new
    // picture; 0 when the output does not say (the offscreen driver).
    int GetRefreshRate() const;

private:
    Window() = default;

    struct Handles;
    std::unique_ptr<Handles> handles;
    WindowMode mode = WindowMode::Headless;
    uint64_t eventsTaken = 0;
    int width = 0;
    int height = 0;
    int contextMajor = 0;
    int contextMinor = 0;
    bool coreProfile = false;
    bool running = true;
};

// Milliseconds since an arbitrary start, wrapping at 2^32 like the system
// counter it stands for.
uint32_t Milliseconds();
// now − start in unsigned 32-bit arithmetic: correct across a wrap of the
// counter as long as less than 2^32 ms (49.7 days) passed.
inline uint32_t ElapsedMilliseconds(uint32_t start, uint32_t now) { return now - start; }

// True when a windowed or full-screen request would find no display and use
// the offscreen driver instead.
bool HasNoDisplay();

// A window on an X server ends the process when the server goes away (it is
// stopped, or the connection breaks): nothing can be drawn or swapped any
// more, and every later call to the display would fail. It logs `message`
// as an error and exits with `exitStatus` at once, without running the
// exit handlers (they would talk to the lost display). Until this is
// called, the message is a generic one and the status 1.
void SetDisplayLossExit(const char* message, int exitStatus);

// Keeps a window and its context until the process ends, when the operating
// system reclaims them. Closing the context unloads the OpenGL driver, and a
// sanitizer build then reports the driver's own leftovers as leaks of
// unknown origin; programs that end anyway hand their window over here.
void KeepUntilExit(std::unique_ptr<Window> window);

}  // namespace Platform
