// lumo studio: the production plays as in `lumo play` (the same clock,
// music, keys, reloads and events), and what the author changes is changed
// in the live graph and written back to demo.lumo, only the text of the
// members it touches (studio/StudioSession.h):
//
//   lumo studio [--window | --full] [--size WxH] [--from BEAT] [--loop A-B] [--no-watch]
//               [--events FILE] [--control FILE] [--hide-panels] [DIR]
//
// --control FILE: commands, one JSON object a line, read as they come from
// a FIFO or a file that grows; --events adds edit, saved, conflict and
// select lines to lumo play's. The panels (panels/StudioPanels.h) are drawn
// over the picture; Tab hides and shows them.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/LiveCommand.h"
#include "panels/StudioPanels.h"
#include "studio/StudioSession.h"

namespace {

// The studio's frames: first the window's events (the keys typed into the
// panels' text fields are not the player's), the commands that came, then
// the live loop's keys, edits on disk and clock; once the picture is drawn,
// the panels over it.
class StudioClock : public FrameClock {
public:
    StudioClock(StudioSession& studio, LiveSession& live, StudioPanels& panels, Platform::Window& window)
        : studio(studio), live(live), panels(panels), window(window) {}
    void WaitForFrame() override { live.WaitForFrame(); }
    bool BeginFrame(uint32_t index, float& t) override {
        while (window.HandleOneEvent()) {
        }
        if (panels.WantsKeys()) window.ForgetKeyPresses();
        if (!studio.TakeCommands(index)) return false;
        if (!live.BeginFrame(index, t)) return false;
        panels.BeginFrame();
        return true;
    }
    bool EndFrame(uint32_t index) override {
        panels.EndFrame(index);
        return live.EndFrame(index);
    }

private:
    StudioSession& studio;
    LiveSession& live;
    StudioPanels& panels;
    Platform::Window& window;
};

}  // namespace

int RunStudio(const CommandLine& line, FindingConsole&) {
    std::string control = line.Text("--control");
    const bool hidePanels = line.Has("--hide-panels");
    // The control file is named from where lumo was started.
    const auto prepare = [&] {
        if (control.empty()) return true;
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(control, error);
        if (!error) control = absolute.string();
        // Not blocking: a FIFO opens before anyone writes to it.
        const int fd = open(control.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            std::fprintf(stderr, "lumo studio: cannot read \"%s\": %s\n", control.c_str(), std::strerror(errno));
            return false;
        }
        close(fd);
        return true;
    };
    return RunLiveCommand(line, "lumo studio", prepare,
                          [&](ProductionSession& session, LiveSession& live, SessionEvents& events) {
                              StudioSession studio(session, live, events);
                              std::string error;
                              if (!control.empty() && !studio.OpenControl(control, error))
                                  std::fprintf(stderr, "lumo studio: %s; no commands are read\n", error.c_str());
                              StudioPanels panels(session, live, studio, &events);
                              panels.SetShown(!hidePanels);
                              StudioClock clock(studio, live, panels, session.Window());
                              RunFrameLoop(session, clock);
                          });
}
