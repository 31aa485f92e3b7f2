#include "timeline/MusicFit.h"

#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/TextFormat.h"
#include "timeline/ClipNode.h"
#include "timeline/MovieNode.h"

namespace {
// How far the movie may end after its music without a word: less than a
// frame at 60 frames a second, for a music file's length is given to the
// sample, and its encoder's padding is no author's doing.
constexpr double kSlackSeconds = 1.0 / 60.0;
}  // namespace

void ReportMusicFit(const MovieNode& movie, float bpm, double musicSeconds, const std::string& music) {
    if (!(musicSeconds > 0.0) || !(bpm > 0.0f)) return;
    const double secondsPerBeat = 60.0 / static_cast<double>(bpm);
    const double musicBeats = musicSeconds / secondsPerBeat;
    bool late = false;
    for (int track = 0; track < ClipNode::kTrackCount; ++track) {
        for (const auto& clip : movie.GetTrack(track)) {
            const double start = clip->startTime.Get();
            if (!(start * secondsPerBeat >= musicSeconds)) continue;
            late = true;
            Diagnostic finding = MakeFinding(Severity::kWarning, DiagnosticCodes::kPastMusic);
            finding.subject = clip.get();
            finding.slot = "Start time";
            finding.message = FormatText("starts at beat %g (%.1f s at %g BPM), after the end of the music %s (%.1f s, "
                                         "beat %.0f): it plays in silence",
                                         start, start * secondsPerBeat, static_cast<double>(bpm), music.c_str(),
                                         musicSeconds, musicBeats);
            Diagnostics::Get().Deliver(finding);
        }
    }
    const double length = movie.GetLength();
    if (late || !(length * secondsPerBeat > musicSeconds + kSlackSeconds)) return;
    Diagnostic finding = MakeFinding(Severity::kWarning, DiagnosticCodes::kPastMusic);
    finding.subject = &movie;
    finding.message = FormatText("the movie lasts %g beats (%.1f s at %g BPM) and the music %s %.1f s (beat %.0f): "
                                 "its last %.1f s play in silence",
                                 length, length * secondsPerBeat, static_cast<double>(bpm), music.c_str(),
                                 musicSeconds, musicBeats, length * secondsPerBeat - musicSeconds);
    Diagnostics::Get().Deliver(finding);
}
