/*
 * Creates the SDL window with its OpenGL core context and turns its events into what the frame
 * loop asks about: whether to keep running, whether Escape was pressed, and which known keys were
 * pressed, in order. StartVideo chooses a video driver first and falls back to the offscreen one
 * when there is no display or the display fails; Create then makes the window, the context and the
 * event watch. Handles holds the SDL objects and a small ring of key presses that the watch fills
 * as events are queued, and TakeKeyPress and IsEscapeDown consume them. Each created Window adds
 * one user of SDL's video subsystem, and its destructor removes one.
 */
#include "platform/Window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/Logger.h"
#include "platform/DisplayLoss.h"

namespace Platform {

namespace {

constexpr const char* kOffscreenDriver = "offscreen";
// Started and stopped together, so each start in StartVideo is matched by the destructor's quit.
constexpr Uint32 kVideoSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS;

// glGetIntegerv, fetched through SDL so that this layer needs no OpenGL
// headers or link-time dependency; used once to read the real version.
using GetIntegervProc = void (*)(unsigned int, int*);
constexpr unsigned int kGLMajorVersionQuery = 0x821B;  // GL_MAJOR_VERSION
constexpr unsigned int kGLMinorVersionQuery = 0x821C;  // GL_MINOR_VERSION
constexpr unsigned int kGLContextProfileMask = 0x9126;  // GL_CONTEXT_PROFILE_MASK
constexpr int kGLCoreProfileBit = 0x1;                   // GL_CONTEXT_CORE_PROFILE_BIT

// An empty value counts as unset, so a variable that is set but empty is treated as missing.
bool EnvironmentHas(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0';
}

// Starts SDL video. Without a display the offscreen driver is used; a
// display that cannot be opened falls back to it as well.
bool StartVideo(bool forceOffscreen) {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        // Already running (a second window in this process): SDL cannot
        // change drivers while it is up, so count one more user.
        return SDL_InitSubSystem(kVideoSubsystems) == 0;
    }
    // A headless request overrides any driver the environment names. Otherwise the offscreen
    // driver is only chosen when there is no display and no SDL_VIDEODRIVER is set.
    if (forceOffscreen) {
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, kOffscreenDriver, SDL_HINT_OVERRIDE);
    } else if (HasNoDisplay() && !EnvironmentHas("SDL_VIDEODRIVER")) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, kOffscreenDriver);
    }
    if (SDL_InitSubSystem(kVideoSubsystems) == 0) return true;
    REPORT_WARNING("Platform::Window::Create", DiagnosticCodes::kOpenGL,
                   "Cannot start video (%s); trying the offscreen driver.", SDL_GetError());
    // The retry overrides whatever driver the environment asked for.
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, kOffscreenDriver, SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(kVideoSubsystems) == 0) return true;
    REPORT_ERROR("Platform::Window::Create", DiagnosticCodes::kOpenGL, "Cannot start video: %s", SDL_GetError());
    return false;
}

// Decides the mode after start-up: on the offscreen driver, a windowed or full-screen request
// becomes headless.
bool IsOffscreenDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && SDL_strcmp(driver, kOffscreenDriver) == 0;
}

}  // namespace

// The SDL objects, plus the Escape flag and the key ring that Watch writes as events are queued
// and the frame loop's calls read and clear.
struct Window::Handles {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool cursorHidden = false;
    bool escapePressed = false;
    // Key presses not taken yet: a ring of the latest kKeyPressesKept.
    Key keyPresses[kKeyPressesKept] = {};
    // firstKeyPress indexes the oldest press kept; keyPressCount says how many follow it, wrapping
    // around the ring.
    int firstKeyPress = 0;
    int keyPressCount = 0;

    // Only the keys in kKeys are kept. With a ring of 4 holding 4 presses from index 2, a new
    // press moves the start to 3 and is stored at (3 + 3) % 4 = 2.
    void RecordKeyPress(SDL_Scancode scancode) {
        static constexpr std::pair<SDL_Scancode, Key> kKeys[] = {
            {SDL_SCANCODE_ESCAPE, Key::Escape}, {SDL_SCANCODE_SPACE, Key::Space},
            {SDL_SCANCODE_LEFT, Key::Left},     {SDL_SCANCODE_RIGHT, Key::Right},
            {SDL_SCANCODE_PAGEUP, Key::PageUp}, {SDL_SCANCODE_PAGEDOWN, Key::PageDown},
            {SDL_SCANCODE_HOME, Key::Home},     {SDL_SCANCODE_L, Key::L},
            {SDL_SCANCODE_R, Key::R},
        };
        for (const auto& [code, key] : kKeys) {
            if (code != scancode) continue;
            if (keyPressCount == kKeyPressesKept) {  // the oldest goes
                firstKeyPress = (firstKeyPress + 1) % kKeyPressesKept;
                --keyPressCount;
            }
            keyPresses[(firstKeyPress + keyPressCount) % kKeyPressesKept] = key;
            ++keyPressCount;
        }
    }

    // Runs as events enter the queue, so an Escape press is seen even when
    // the frame loop has not taken its event off the queue yet.
    static int Watch(void* userData, SDL_Event* event) {
        if (event->type == SDL_KEYDOWN) {
            auto* handles = static_cast<Handles*>(userData);
            if (event->key.keysym.scancode == SDL_SCANCODE_ESCAPE) handles->escapePressed = true;
            handles->RecordKeyPress(event->key.keysym.scancode);
        }
        return 1;
    }
};

bool HasNoDisplay() { return !EnvironmentHas("DISPLAY") && !EnvironmentHas("WAYLAND_DISPLAY"); }

// A null window is ignored.
void KeepUntilExit(std::unique_ptr<Window> window) {
    // Never destroyed, so the windows stay reachable until the very end.
    static auto* kept = new std::vector<Window*>();
    if (window) kept->push_back(window.release());
}

uint32_t Milliseconds() { return SDL_GetTicks(); }

std::unique_ptr<Window> Window::Create(WindowMode requested, int headlessWidth, int headlessHeight) {
    // A failed start gives no Window, so there is no subsystem count to undo.
    if (!StartVideo(requested == WindowMode::Headless)) return nullptr;

    std::unique_ptr<Window> result(new Window());
    result->handles = std::make_unique<Handles>();
    Handles& h = *result->handles;

    WindowMode mode = IsOffscreenDriver() ? WindowMode::Headless : requested;
    int x = SDL_WINDOWPOS_UNDEFINED, y = SDL_WINDOWPOS_UNDEFINED;
    int w = kWindowWidth, hgt = kWindowHeight;
    Uint32 flags = SDL_WINDOW_OPENGL;
    // Full screen uses the desktop's size at the origin, or the default size if that query fails.
    // On the offscreen driver it becomes a hidden window of that size.
    if (requested == WindowMode::FullScreen) {
        SDL_DisplayMode desktop{};
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
            w = desktop.w;
            hgt = desktop.h;
        }
        x = y = 0;
        flags |= mode == WindowMode::Headless ? SDL_WINDOW_HIDDEN
                                               : SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
    } else if (requested == WindowMode::Headless) {
        w = headlessWidth;
        hgt = headlessHeight;
        flags |= SDL_WINDOW_HIDDEN;
    } else {
        flags |= mode == WindowMode::Headless ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    }

    // Resetting first keeps attributes set for an earlier window from carrying over to this
    // context.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kGLMajorVersion);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kGLMinorVersion);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
#ifdef LUMO_GL_DEBUG
    // A debug context, so that OpenGL reports its errors through debug output
    // (the OpenGL layer installs the callback).
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
#endif

    h.window = SDL_CreateWindow(kWindowTitle, x, y, w, hgt, flags);
    if (h.window == nullptr) {
        REPORT_ERROR("Platform::Window::Create", DiagnosticCodes::kOpenGL, "Cannot create the window: %s",
                     SDL_GetError());
        return nullptr;  // the destructor stops video again
    }
    h.context = SDL_GL_CreateContext(h.window);
    if (h.context == nullptr) {
        REPORT_ERROR("Platform::Window::Create", DiagnosticCodes::kOpenGL,
                     "Cannot create an OpenGL %d.%d core context: %s", kGLMajorVersion, kGLMinorVersion,
                     SDL_GetError());
        return nullptr;
    }
    if (SDL_GL_MakeCurrent(h.window, h.context) != 0) {
        REPORT_ERROR("Platform::Window::Create", DiagnosticCodes::kOpenGL, "Cannot make the OpenGL context current: %s",
                     SDL_GetError());
        return nullptr;
    }
    // The cursor is hidden only when the window really is full screen; the flag lets the
    // destructor show it again.
    if (requested == WindowMode::FullScreen && mode != WindowMode::Headless) {
        SDL_ShowCursor(SDL_DISABLE);
        h.cursorHidden = true;
    }

    // The context may be newer than asked for (Mesa gives 4.5 for a 4.3
    // request); record what it really is.
    auto getIntegerv = reinterpret_cast<GetIntegervProc>(SDL_GL_GetProcAddress("glGetIntegerv"));
    // If glGetIntegerv cannot be found, the version and profile are not read here.
    if (getIntegerv != nullptr) {
        int profile = 0;
        getIntegerv(kGLMajorVersionQuery, &result->contextMajor);
        getIntegerv(kGLMinorVersionQuery, &result->contextMinor);
        getIntegerv(kGLContextProfileMask, &profile);
        result->coreProfile = (profile & kGLCoreProfileBit) != 0;
    }

    // The drawable size is in pixels and can differ from the size asked for, for example on
    // high-DPI displays.
    SDL_GL_GetDrawableSize(h.window, &result->width, &result->height);
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) WatchForDisplayLoss();
    result->mode = mode;
    // Added only after every step has succeeded; removing a watch that was never added finds
    // nothing to remove.
    SDL_AddEventWatch(&Handles::Watch, &h);
    LOG_INFO("Platform::Window::Create", "%s output %d x %d on the \"%s\" driver, OpenGL %d.%d %s",
             mode == WindowMode::Headless     ? "Headless"
             : mode == WindowMode::FullScreen ? "Full-screen"
                                              : "Windowed",
             result->width, result->height, SDL_GetCurrentVideoDriver(), result->contextMajor,
             result->contextMinor, result->coreProfile ? "core" : "compatibility");
    return result;
}

// The watch is removed first so that no event reaches Handles while it is torn down, and the
// context is deleted before its window.
Window::~Window() {
    if (handles) {
        SDL_DelEventWatch(&Handles::Watch, handles.get());
        if (handles->cursorHidden) SDL_ShowCursor(SDL_ENABLE);
        if (handles->context != nullptr) SDL_GL_DeleteContext(handles->context);
        if (handles->window != nullptr) SDL_DestroyWindow(handles->window);
    }
    // Runs even when Create failed after video had started, which balances StartVideo's count.
    SDL_QuitSubSystem(kVideoSubsystems);
}

std::string Window::GetTitle() const { return SDL_GetWindowTitle(handles->window); }

bool Window::IsCursorHidden() const { return handles->cursorHidden; }

// Takes one event off the queue and returns false when it is empty. Quitting, or closing this
// window (not another one), stops running.
bool Window::HandleOneEvent() {
    SDL_Event event;
    if (SDL_PollEvent(&event) == 0) return false;
    ++eventsTaken;
    if (event.type == SDL_QUIT) {
        running = false;
    } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
               event.window.windowID == SDL_GetWindowID(handles->window)) {
        running = false;
    }
    return true;
}

bool Window::WaitForEvent(double seconds) {
    // 2.5 seconds gives 2500 ms; a negative time gives 0, which only polls; the wait is capped at
    // one minute.
    const int milliseconds = static_cast<int>(std::clamp(seconds * 1000.0, 0.0, 60000.0));
    // True when an event arrived, false on timeout or error; with a null event the event stays in
    // the queue for HandleOneEvent.
    return SDL_WaitEventTimeout(nullptr, milliseconds) == 1;
}

// True when Escape is held now or was pressed since the last call, even if it has been released
// since; the call clears the flag.
bool Window::IsEscapeDown() {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    bool down = (keys != nullptr && keys[SDL_SCANCODE_ESCAPE] != 0) || handles->escapePressed;
    handles->escapePressed = false;
    return down;
}

// Presses come out oldest first.
bool Window::TakeKeyPress(Key& key) {
    if (handles->keyPressCount == 0) return false;
    key = handles->keyPresses[handles->firstKeyPress];
    handles->firstKeyPress = (handles->firstKeyPress + 1) % kKeyPressesKept;
    --handles->keyPressCount;
    return true;
}

void Window::ForgetKeyPresses() {
    // With a count of zero the ring is empty, wherever its start index is left.
    handles->keyPressCount = 0;
    handles->escapePressed = false;
}

void Window::SetTitle(const std::string& title) { SDL_SetWindowTitle(handles->window, title.c_str()); }

// Pushes the close event for this window, so HandleOneEvent stops running as if the user had
// closed it.
void Window::PostCloseRequest() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = SDL_GetWindowID(handles->window);
    SDL_PushEvent(&event);
}

// A pushed event passes through the event watches, so Watch records it both as an Escape press and
// in the key ring.
void Window::PostEscapePress() {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.windowID = SDL_GetWindowID(handles->window);
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
    event.key.keysym.sym = SDLK_ESCAPE;
    SDL_PushEvent(&event);
}

void Window::MakeCurrent() { SDL_GL_MakeCurrent(handles->window, handles->context); }

void Window::SwapBuffers() { SDL_GL_SwapWindow(handles->window); }

int Window::GetRefreshRate() const {
    const int display = SDL_GetWindowDisplayIndex(handles->window);
    SDL_DisplayMode current{};
    // 0 when the display or its refresh rate is unknown.
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &current) != 0) return 0;
    return std::max(current.refresh_rate, 0);
}

}  // namespace Platform
