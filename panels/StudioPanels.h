// The studio's panels, drawn over the picture of `lumo studio` (Dear ImGui):
//
//   Transport   play / pause, the beat, the movie's tracks with their clips
//               as named bars: click to seek, drag to loop, scroll to zoom
//   Outline     the graphs and their nodes (id, name, class), searched
//   Inspector   the selected node: its name, each slot with what is
//               connected to it and its value now, its defaults edited
//   Curve       a Float Spline's five components, its keys dragged, added
//               (double-click), deleted (Del) and their flags toggled
//   Graph       the nodes at their positions and their connections: pan
//               (middle-drag), zoom (scroll), F frames all, drag to move
//   Findings, Profile, Text   what was found, this frame's times, and the
//               selected stub's or pass's text with the findings at their lines
//
// Tab hides and shows them (hidden, the window shows the picture alone);
// Ctrl+Z undoes, Ctrl+Shift+Z redoes. Every change the panels make is a
// command line carried out by StudioSession::Perform, as one that came on
// the control channel: the same edits, the same events.
//
//   StudioPanels panels(session, live, studio);
//   each frame: panels.BeginFrame(); draw it; panels.EndFrame(index); swap
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LiveSession;
class PanelRenderer;
class ProductionSession;
class SessionEvents;
class StudioSession;
namespace Platform {
class PanelInput;
}

class StudioPanels {
public:
    // `events` (may be null) hears when the panels are hidden or shown.
    StudioPanels(ProductionSession& session, LiveSession& live, StudioSession& studio,
                 SessionEvents* events = nullptr);
    ~StudioPanels();
    StudioPanels(const StudioPanels&) = delete;
    StudioPanels& operator=(const StudioPanels&) = delete;

    // Before frame is drawn: its times are taken for the Profile.
    void BeginFrame();
    // After frame `frame` was drawn, before the swap: lays the panels out,
    // draws them over it when they are shown, then carries out what they
    // asked for (from frame `frame` + 1 on).
    void EndFrame(uint32_t frame);

    // While a text field of the panels has the keyboard: the keys typed
    // are not the player's.
    bool WantsKeys() const;
    bool Shown() const { return shown; }
    void SetShown(bool show) { shown = show; }

    // Lays the panels out as EndFrame does, without drawing them or
    // carrying anything out: the CPU's share of a frame (the benchmark's).
    void Layout();
    // The command lines the last layout asked for, not carried out yet.
    const std::vector<std::string>& Asked() const;

    struct Context;

private:
    ProductionSession& session;
    SessionEvents* events;
    std::unique_ptr<Context> context;
    std::unique_ptr<Platform::PanelInput> input;
    std::unique_ptr<PanelRenderer> renderer;
    bool shown = true;
    int tabKey = -1;
};
