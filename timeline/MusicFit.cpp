#include "timeline/MusicFit.h"

#include <algorithm>
#include <vector>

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
    // The clips that start after the music, the earliest first: one cause
    // (music too short, or a tempo that is not the music's), one warning at
    // the first of them, and the others as notes under it.
    std::vector<const ClipNode*> late;
    for (int track = 0; track < ClipNode::kTrackCount; ++track)
        for (const auto& clip : movie.GetTrack(track))
            if (clip->startTime.Get() * secondsPerBeat >= musicSeconds) late.push_back(clip.get());
    std::stable_sort(late.begin(), late.end(),
                     [](const ClipNode* a, const ClipNode* b) { return a->startTime.Get() < b->startTime.Get(); });
    for (size_t i = 0; i < late.size(); ++i) {
        const double start = late[i]->startTime.Get();
        Diagnostic finding = MakeFinding(Severity::kWarning, DiagnosticCodes::kPastMusic);
        finding.subject = late[i];
        finding.slot = "Start time";
        if (i == 0) {
            std::string others;
            if (late.size() == 2) others = "; so does 1 more clip (a note below)";
            if (late.size() > 2) others = FormatText("; so do %zu more clips (notes below)", late.size() - 1);
            finding.message = FormatText("starts at beat %g (%.1f s at %g BPM), after the end of the music %s (%.1f s, "
                                         "beat %.0f): it plays in silence%s",
                                         start, start * secondsPerBeat, static_cast<double>(bpm), music.c_str(),
                                         musicSeconds, musicBeats, others.c_str());
        } else {
            finding.severity = Severity::kNote;
            finding.cause = DiagnosticCodes::kPastMusic;
            finding.message = FormatText("starts at beat %g, also after the end of the music (see above)", start);
        }
        Diagnostics::Get().Deliver(finding);
    }
    const double length = movie.GetLength();
    if (!late.empty() || !(length * secondsPerBeat > musicSeconds + kSlackSeconds)) return;
    Diagnostic finding = MakeFinding(Severity::kWarning, DiagnosticCodes::kPastMusic);
    finding.subject = &movie;
    finding.message = FormatText("the movie lasts %g beats (%.1f s at %g BPM) and the music %s %.1f s (beat %.0f): "
                                 "its last %.1f s play in silence",
                                 length, length * secondsPerBeat, static_cast<double>(bpm), music.c_str(),
                                 musicSeconds, musicBeats, length * secondsPerBeat - musicSeconds);
    Diagnostics::Get().Deliver(finding);
}
