// A real X server for the tests of live playback: Xvfb on a free display,
// started by the test and ended with it. Programs started through
// LiveProcess get its DISPLAY; keys go to their window through xdotool, and
// the screen is read back with xwd (X window dump, decoded here).
//
//   XServer x(1280, 720);
//   ASSERT_TRUE(x.Ready()) << x.Error();
//   LiveProcess play({LUMO_TOOL_PATH, "play", "--window", folder}, x.Environment(), folder);
//   x.WaitForWindow("lumo play");
//   x.Key("Escape");
//   EXPECT_EQ(play.Wait(10), 0);
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/FileBytes.h"

// A child process with its own environment and folder, its standard output
// and error in a log file; killed when the object goes unless it ended.
class LiveProcess {
public:
    static constexpr int kNotExited = -1000;

    LiveProcess(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& environment,
                const std::filesystem::path& folder, const std::filesystem::path& logPath)
        : pid(SpawnInFolder(arguments, environment, folder, logPath)), logPath(logPath) {}
    ~LiveProcess() { Kill(); }
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;

    bool Started() const { return pid > 0; }
    bool Running() {
        Poll();
        return pid > 0 && !ended;
    }
    // Waits up to `seconds` for the process to end; its exit status, 128 +
    // the signal that ended it, or kNotExited.
    int Wait(double seconds) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!Poll() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ended ? status : kNotExited;
    }
    void Kill() {
        if (pid > 0 && !Poll()) {
            kill(pid, SIGKILL);
            int raw = 0;
            waitpid(pid, &raw, 0);
            ended = true;
            status = kNotExited;
        }
    }
    std::string Log() const {
        return FileBytes(logPath);
    }
    // How often `text` occurs in the log.
    int Count(const std::string& text) const {
        const std::string log = Log();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
        return n;
    }

private:
    bool Poll() {
        if (pid <= 0 || ended) return ended;
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) != pid) return false;
        ended = true;
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : kNotExited;
        return true;
    }

    pid_t pid = -1;
    bool ended = false;
    int status = kNotExited;
    std::filesystem::path logPath;
};

// An RGB picture, top row first.
struct ScreenImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
    std::string error;

    struct Pixel {
        int r = 0, g = 0, b = 0;
    };
    Pixel At(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return Pixel{p[0], p[1], p[2]};
    }
    // The mean of the w × h block at (x, y).
    Pixel Mean(int x, int y, int w, int h) const {
        long sum[3] = {0, 0, 0};
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) {
                const Pixel p = At(i, j);
                sum[0] += p.r;
                sum[1] += p.g;
                sum[2] += p.b;
            }
        const long n = static_cast<long>(w) * h;
        return Pixel{static_cast<int>(sum[0] / n), static_cast<int>(sum[1] / n), static_cast<int>(sum[2] / n)};
    }
    // Reduced by a whole `factor` (the mean of each factor × factor block).
    ScreenImage Reduced(int factor) const {
        ScreenImage out;
        out.width = width / factor;
        out.height = height / factor;
        out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const Pixel p = Mean(x * factor, y * factor, factor, factor);
                uint8_t* q = &out.rgb[(static_cast<size_t>(y) * out.width + x) * 3];
                q[0] = static_cast<uint8_t>(p.r);
                q[1] = static_cast<uint8_t>(p.g);
                q[2] = static_cast<uint8_t>(p.b);
            }
        return out;
    }
    // The part at (x, y) of w × h.
    ScreenImage Cropped(int x, int y, int w, int h) const {
        ScreenImage out;
        out.width = w;
        out.height = h;
        for (int j = y; j < y + h; ++j) {
            const uint8_t* row = &rgb[(static_cast<size_t>(j) * width + x) * 3];
            out.rgb.insert(out.rgb.end(), row, row + static_cast<size_t>(w) * 3);
        }
        return out;
    }
};

inline int ColourDistance(const ScreenImage::Pixel& a, const ScreenImage::Pixel& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// Decodes an X window dump (xwd's format 7, ZPixmap, TrueColor, 24 or 32
// bits a pixel); the header is big-endian, the pixels in the byte order the
// header gives.
inline ScreenImage DecodeXwd(const std::string& bytes) {
    ScreenImage image;
    auto field = [&](int index) -> uint32_t {
        const size_t at = static_cast<size_t>(index) * 4;
        return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
    };
    if (bytes.size() < 100 || field(1) != 7 || field(2) != 2) {
        image.error = "not an X window dump of format 7 in ZPixmap (" + std::to_string(bytes.size()) + " bytes)";
        return image;
    }
    const uint32_t headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7),
                   bitsPerPixel = field(11), bytesPerLine = field(12), redMask = field(14), greenMask = field(15),
                   blueMask = field(16), colours = field(19);
    const size_t start = headerSize + static_cast<size_t>(colours) * 12;
    if ((bitsPerPixel != 32 && bitsPerPixel != 24) || bytes.size() < start + static_cast<size_t>(bytesPerLine) * height) {
        image.error = "unexpected X window dump: " + std::to_string(bitsPerPixel) + " bits a pixel";
        return image;
    }
    auto channel = [](uint32_t pixel, uint32_t mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return static_cast<uint8_t>((pixel >> shift) & mask);
    };
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    const size_t pixelBytes = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + start + y * bytesPerLine + x * pixelBytes);
            uint32_t pixel = 0;
            for (size_t i = 0; i < pixelBytes; ++i) {
                const size_t shift = byteOrder == 0 ? i : pixelBytes - 1 - i;  // 0: least significant byte first
                pixel |= static_cast<uint32_t>(p[i]) << (8 * shift);
            }
            uint8_t* q = &image.rgb[(static_cast<size_t>(y) * width + x) * 3];
            q[0] = channel(pixel, redMask);
            q[1] = channel(pixel, greenMask);
            q[2] = channel(pixel, blueMask);
        }
    }
    return image;
}

class XServer {
public:
    // Starts Xvfb with one screen of width × height (24-bit colour, GLX on)
    // on the first free display it finds, and waits until it takes clients.
    XServer(int width, int height, const std::filesystem::path& folder) : folder(folder) {
        std::filesystem::create_directories(folder);
        // A server that reported its display but takes no client (it lost a
        // race for the display with another one) is replaced.
        for (int attempt = 0; attempt < 3; ++attempt) {
            Start(width, height);
            if (Ready() && TakesClients()) return;
            if (Ready()) error = "Xvfb on " + display + " takes no client";
            Stop();
            display.clear();
        }
    }
    ~XServer() { Stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ready() const { return !display.empty() && pid > 0; }
    const std::string& Error() const { return error; }
    const std::string& Display() const { return display; }

    // DISPLAY for the programs under test, on SDL's X11 driver.
    std::map<std::string, std::string> Environment() const {
        return {{"DISPLAY", display}, {"SDL_VIDEODRIVER", "x11"}};
    }

    // Ends the server (SIGTERM, so that it removes its socket and lock
    // file; SIGKILL after two seconds) and waits for it.
    void Stop() {
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        int raw = 0;
        for (int i = 0; i < 100 && waitpid(pid, &raw, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (waitpid(pid, &raw, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &raw, 0);
        }
        pid = -1;
    }

private:
    // Starts Xvfb and reads the display it took; `display` stays empty on failure.
    void Start(int width, int height) {
        int fds[2];
        if (pipe(fds) != 0) {
            error = "no pipe";
            return;
        }
        const std::string displayFd = std::to_string(fds[1]);
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string log = (folder / "xvfb.log").string();
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
            }
            // -noreset: by default the server resets when its last client
            // leaves (each xdotool call is one), and refuses connections while
            // it does, so a program starting just then finds no display.
            execlp("Xvfb", "Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                   "tcp", "-noreset", "+extension", "GLX", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the display number once it takes clients.
        std::string number;
        pollfd readable{fds[0], POLLIN, 0};
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < giveUp && number.find('\n') == std::string::npos) {
            if (poll(&readable, 1, 200) > 0) {
                char c[16];
                const ssize_t got = read(fds[0], c, sizeof c);
                if (got <= 0) break;
                number.append(c, static_cast<size_t>(got));
            }
        }
        close(fds[0]);
        if (number.empty() || number.find('\n') == std::string::npos) {
            error = "Xvfb did not start: " + FileBytes(log);
            Stop();
            return;
        }
        display = ":" + number.substr(0, number.find('\n'));
    }

    bool TakesClients() const {
        bool ok = false;
        Run("xdotool getdisplaygeometry", &ok);
        return ok;
    }

public:
    // Runs a command against the display (given up after 10 s); its
    // standard output, or empty on failure (`ok` tells).
    std::string Run(const std::string& command, bool* ok = nullptr) const {
        const std::string line = "DISPLAY=" + display + " timeout 10 " + command + " 2>/dev/null";
        FILE* pipe = popen(line.c_str(), "r");
        std::string out;
        if (pipe == nullptr) {
            if (ok) *ok = false;
            return out;
        }
        char buffer[65536];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        const int status = pclose(pipe);
        if (ok) *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return out;
    }

    // The id of the first visible window whose title contains `title`,
    // waiting up to `seconds` for it; empty when none came.
    std::string WaitForWindow(const std::string& title, double seconds = 60) const {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < giveUp) {
            bool ok = false;
            std::string id = Run("xdotool search --onlyvisible --name '" + title + "'", &ok);
            if (ok && !id.empty()) return id.substr(0, id.find('\n'));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }
    std::string WindowTitle(const std::string& window) const {
        std::string name = Run("xdotool getwindowname " + window);
        while (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }
    // "X Y W H" of a window on the screen.
    bool WindowGeometry(const std::string& window, int& x, int& y, int& w, int& h) const {
        const std::string out = Run("xdotool getwindowgeometry --shell " + window);
        auto value = [&](const char* name) {
            const size_t at = out.find(std::string(name) + "=");
            return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + std::string(name).size() + 1);
        };
        x = value("X");
        y = value("Y");
        w = value("WIDTH");
        h = value("HEIGHT");
        return w > 0 && h > 0;
    }
    // Gives `window` the keyboard and presses (and releases) each key, as
    // xdotool names them ("space", "Left", "Page_Up", "Escape").
    bool Key(const std::string& window, const std::string& keys) const {
        bool ok = false;
        Run("xdotool windowfocus --sync " + window + " key --delay 40 " + keys, &ok);
        return ok;
    }

    // The whole screen.
    ScreenImage Capture() const {
        const std::filesystem::path dump = folder / "screen.xwd";
        bool ok = false;
        Run("xwd -root -silent -out " + dump.string(), &ok);
        ScreenImage image = DecodeXwd(FileBytes(dump));
        if (!ok && image.error.empty()) image.error = "xwd failed";
        return image;
    }

private:
    std::filesystem::path folder;
    pid_t pid = -1;
    std::string display;
    std::string error;
};
