/*
 * Holds the tables that define the command line: each command's usage, help texts and runner, the
 * exit statuses, the global options, every option with its value rule and the commands that take
 * it, and each command's operands. The arrays are private, and the span functions hand them out
 * whole. FindCommand, TakesOption and FindOption search them linearly. An option row applies to a
 * command when that command appears as a whole word in the row's space-separated list, which lets
 * one name such as --out carry a different rule for each command.
 */
#include "cli/CommandTable.h"

#include <cstring>
#include <iterator>

#include "cli/Commands.h"

namespace {

// Value types the table repeats.
constexpr ValueRule kFlag{};
// Folder and File rules accept any text when read; a File rule's extensions are not checked by the
// reader.
constexpr ValueRule kFolder{.type = ArgumentType::Folder};
// Each of these names one extension in the syntax of ValueRule::extensions; several extensions are
// joined with "|", as in graph's --out row.
constexpr ValueRule kDocument{.type = ArgumentType::File, .extensions = "lumo"};
constexpr ValueRule kVideo{.type = ArgumentType::File, .extensions = "mp4"};
constexpr ValueRule kMusic{.type = ArgumentType::File, .extensions = "mp3"};
// No low is set, because ReadValue requires each side to be at least 1 whatever low says;
// kMaxPictureSide bounds both sides. A refused "0x10" is reported with the phrase "a size from 1x1
// to" the largest side on each side.
constexpr ValueRule kPictureSize{.type = ArgumentType::Size, .noun = "a size", .high = kMaxPictureSide};

// Rows of code text, short description and full description. The code is a string, so one row can
// hold two codes, as "130, 143" does. Nothing in this file returns these statuses; the rows are
// text for help and for the reference output.
const ExitStatusEntry kExitStatusTable[] = {
    {"0", "success", "done without an error"},
    {"1", "errors",
     "errors, the same for every command: in the document, a pass that did not build, a value node not found, an "
     "error while rendering, a segment that cannot be read or does not fit, a production that cannot be played; "
     "eval, shaders and graph still print what they could"},
    {"2", "a file that cannot be read or parsed", "the file cannot be read or is not JSON"},
    {"3", "no stub library or no OpenGL context",
     "no stub library, or no OpenGL 4.3 context (shaders, render, play, reference); play also when the display "
     "went away"},
    {"64", "a usage error",
     "a usage error: an unknown option, a missing or malformed value, options that exclude each other, a missing "
     "or extra operand; what was wrong and the usage go to standard error, nothing to standard output"},
    {"130, 143", "stopped by SIGINT or SIGTERM",
     "render or play stopped by SIGINT (Ctrl-C) or SIGTERM, after finishing the frame in hand and the video; a "
     "second signal of either kind ends it at once"},
};

// These rows only describe options; none of them is in kOptionTable. FindOption therefore never
// finds "-v" or "--version", while "--help" is caught by the parser before any lookup.
const GlobalOptionEntry kGlobalOptionTable[] = {
    {"-v", "also print information messages (what is loaded, built and compiled)"},
    {"--help", "list the commands (lumo COMMAND --help or lumo help COMMAND: one command's usage and options)"},
    {"--version", "print the version"},
};

// Each row gives the name, a one-line summary, the usage lines (continuation lines indented by
// four spaces), a description and an exit-status text, both already wrapped with newlines, and the
// function that runs the command. FindCommand matches the first field exactly. Usage texts give
// the words as typed after the program's name, and several usage lines in one row show forms that
// the commands themselves tell apart.
const CommandEntry kCommandTable[] = {
    {"validate", "load a document as the player does and report every problem",
     "validate [--stubs DIR] [--format text|json] FILE",
     "Loads FILE as the player does (a production folder: its demo.lumo), on a headless\n"
     "OpenGL context when there is one (then every texture and mesh is made and every program\n"
     "the player would draw with is built and compiled: each Pass, each Solid Material's pass,\n"
     "the built-in passes), reads the music beside it (demo.mp3: is it an MP3 file, does the\n"
     "movie end within it), prints every error, warning and note on standard error as\n"
     "FILE:LINE:COLUMN: error: TEXT [code], and then \"N nodes, M connections, E errors,\n"
     "W warnings\" on standard output. With --format json the findings are one JSON array,\n"
     "the whole of standard output.\n",
     "Exit status: 0 without errors, 1 with errors, 2 when FILE cannot be read or parsed.\n",
     RunValidate},
    {"eval", "print a value node's value at given times",
     "eval [--stubs DIR] [--format text|json] FILE NAME [TIME...]",
     "Prints \"TIME VALUE...\" for the float or vector value node named NAME at each TIME\n"
     "(default 0), with the global time and the scene time of every spline upstream of NAME\n"
     "set to TIME. FILE is loaded with the stub library, as the player loads it.\n",
     "Exit status: 0; 1 when NAME matches no float or vector value node, or when loading or\n"
     "evaluating logged an error (the values that could be computed are printed all the\n"
     "same); 2 when FILE cannot be read or parsed.\n",
     RunEval},
    {"shaders", "print the generated GLSL of every pass and whether it builds",
     "shaders [--builtin] [--stubs DIR] [--format text|json] FILE",
     "Prints, for every \"Pass\" and every \"Solid Material\" of FILE (whose program comes from\n"
     "the library's stubs), the vertex and fragment texts the shader builder\n"
     "generates from its stubs, with line numbers, then whether they compiled and linked\n"
     "(with the messages when not), and at the end \"N passes, F failed\".\n",
     "Exit status: 0 every pass built, 1 one failed or the document has errors, 2 FILE cannot\n"
     "be read or parsed, 3 no stub library or no OpenGL 4.3 context.\n",
     RunShaders},
    {"render", "render the movie headless to JPEG frames or an MP4 video",
     "render [--stubs DIR] [--size WxH] [--at T,T,... | --step S | --fps F [--frames A-B] [--preroll auto|K]]\n"
     "    [--out DIR [--resume]] [--video FILE.mp4 [--crf N] [--music FILE]] [--profile FILE.json]\n"
     "    [--format text|json] FILE\n"
     "render --profile FILE.json --every N [--stubs DIR] [--size WxH] [--fps F] [--frames A-B] FILE\n"
     "render --count [--stubs DIR] [--fps F] [--preroll auto|K] [--music FILE] [--format text|json] FILE",
     "Renders FILE's movie as the player does in video mode, without a display. Every file is\n"
     "written under a temporary name and renamed when complete; SIGINT or SIGTERM finishes the\n"
     "frame in hand and the video.\n",
     "Exit status: 0 without errors, 1 with errors while loading or rendering, 2 FILE cannot be\n"
     "read or parsed, 3 no stub library or no OpenGL 4.3 context, 130 or 143 when stopped by\n"
     "SIGINT or SIGTERM (after the frame in hand; the video plays up to there).\n",
     RunRender},
    {"concat", "join rendered video segments, with the music",
     "concat --out OUT.mp4 [--music FILE] [--format text|json] SEGMENT.mp4...",
     "Joins videos of consecutive `lumo render --frames` ranges, without re-encoding, and\n"
     "muxes the music (--music FILE, default demo.mp3 here) up to the end of the video.\n",
     "Exit status: 0; 1 when a segment cannot be read or does not fit, or OUT cannot be\n"
     "written.\n",
     RunConcat},
    {"graph", "draw the node graph or the movie's timeline with Graphviz",
     "graph [--stubs DIR] [--timeline] [--graph NAME] [--out FILE.svg|FILE.png|FILE.dot]\n"
     "    [--format text|json] FILE",
     "Draws FILE's node graph with Graphviz: a box per node (its class and name), an edge from\n"
     "each producer to its consumer labelled with the slot, a cluster per \"Graph\" holding its\n"
     "nodes, a dashed edge from each ghost to its original, the movie's clips in track order.\n"
     "FILE is loaded with the stub library, as the player loads it (materials take their\n"
     "parameters from its stubs).\n",
     "Exit status: 0; 1 when loading logged an error (the picture is drawn all the same), the\n"
     "document has no such graph or no movie, or the picture cannot be made or written; 2 when\n"
     "FILE cannot be read or parsed.\n",
     RunGraph},
    {"play", "play a production live, with keys to move in it and edits picked up",
     "play [--window | --full] [--size WxH] [--from BEAT] [--loop A-B] [--no-watch] [--events FILE] [--format text|json] [DIR]",
     "Plays the production in DIR (default: the current folder: demo.lumo, engine/main/, and\n"
     "demo.mp3 and loading.lumo when there) with the player's engine, in time with the music.\n"
     "\n"
     "Keys: Space pauses and resumes; Left and Right step one beat, Page Up and Page Down\n"
     "eight; Home goes to the start; L switches the loop on and off (the --loop range, or the\n"
     "eight beats around the current time); R reloads; Escape quits. An edit that does not load\n"
     "or build keeps the last good production playing and prints its errors once.\n",
     "Exit status: 0 after Escape or a closed window, 1 when the production cannot be played\n"
     "or an error was found while it played,\n"
     "3 without an OpenGL 4.3 context or when the display went away, 130 or 143 on SIGINT or\n"
     "SIGTERM.\n",
     RunPlay},
    {"studio", "play a production and edit it as it plays, written back to its document",
     "studio [--window | --full] [--size WxH] [--from BEAT] [--loop A-B] [--no-watch] [--events FILE] [--control FILE] [--hide-panels] [--format text|json] [DIR]",
     "Plays the production in DIR as lumo play does (the same keys, music, reloads and\n"
     "events), and takes edits: a slot's default, a value node's value, a node's name and\n"
     "position, a Float Spline's keys and their flags. Each edit changes the playing graph at\n"
     "once and is written back to demo.lumo, changing only the text of the members it touches\n"
     "(atomically); undo and redo reach back to the file as it was opened. The studio's own\n"
     "writes are not taken for outside edits; a file changed on disk since the studio read it\n"
     "is never overwritten: the edit reloads it and is not applied.\n"
     "\n"
     "Panels over the picture make the edits with the mouse: Transport (play, pause, the\n"
     "tracks: click seeks, a drag loops, the wheel zooms), Outline (the nodes, searched),\n"
     "Inspector (the selected node's slots, what feeds them and their values now; defaults\n"
     "edited in place), Curve (a Float Spline's keys: drag, double-click adds, Del deletes),\n"
     "Graph (the nodes at their positions: drag moves one, F frames all), and Findings,\n"
     "Profile and Text. Tab hides and shows them (hidden, the window shows what lumo render\n"
     "renders), Ctrl+Z undoes and Ctrl+Shift+Z redoes.\n"
     "\n"
     "--control FILE reads commands as they come (a FIFO, or a file that grows), one JSON\n"
     "object a line: {\"cmd\":\"seek\",\"beat\":B}, {\"cmd\":\"play\"}, {\"cmd\":\"pause\"},\n"
     "{\"cmd\":\"loop\",\"from\":A,\"to\":B} (without them: no loop), {\"cmd\":\"select\",\"node\":ID},\n"
     "{\"cmd\":\"name\",\"node\":ID,\"name\":NAME}, {\"cmd\":\"set\",\"node\":ID,\"slot\":NAME,\"value\":V} (\"slot\":null\n"
     "for a value node's own value; V a number, 2 to 4 numbers, a string or a bool),\n"
     "{\"cmd\":\"key\",\"node\":ID,\"component\":\"base\",\"index\":I,\"time\":T,\"value\":V} (without\n"
     "\"index\": a new key), {\"cmd\":\"deleteKey\",\"node\":ID,\"component\":\"base\",\"index\":I},\n"
     "{\"cmd\":\"flag\",\"node\":ID,\"component\":\"base\",\"index\":I,\"flag\":F,\"value\":true} (F:\n"
     "autotangent, breakpoint or linear), {\"cmd\":\"move\",\"node\":ID,\"x\":X,\"y\":Y},\n"
     "{\"cmd\":\"undo\"}, {\"cmd\":\"redo\"}, {\"cmd\":\"quit\"}.\n"
     "Keys are counted in time order. A command that is malformed or names nothing is an edit\n"
     "event with \"applied\" false and the reason, and the studio goes on.\n",
     "Exit status: 0 after Escape, a closed window or quit, 1 when the production cannot be\n"
     "played or the control file cannot be read, 3 without an OpenGL 4.3 context or when the\n"
     "display went away, 130 or 143 on SIGINT or SIGTERM.\n",
     RunStudio},
    {"reference", "print the node classes and global uniforms as JSON, for the manual",
     "reference [--stubs DIR]\n"
     "reference --command-line",
     "Prints the node-class registry and the global uniforms as JSON, for the manual's tables;\n"
     "with --command-line, the table of lumo's commands, options and exit statuses, for its\n"
     "help, its manual page, its completion and the manual's command reference.\n",
     "Exit status: 0; 3 no stub library or no OpenGL 4.3 context.\n",
     RunReference, false},
};

// Each row gives the name, the argument label shown in help (nullptr for a flag), the value rule,
// a one-paragraph help and the commands that take the option. A name may repeat when the command
// lists do not overlap: --out is a folder for render, an mp4 for concat and a picture file for
// graph. If two rows with one name listed the same command, only the first would ever be found.
// Examples: --step refuses 0, --frames accepts "5-5" but --loop refuses "4-4", --preroll takes
// "auto", "auto:8" or a number, and --format "xml" fails with "not text or json: xml".
const OptionEntry kOptionTable[] = {
    {"--stubs", "DIR", kFolder, "the shader stub library",
     "validate eval shaders render graph reference"},
    {"--command-line", nullptr, kFlag, "print this table of commands, options and exit statuses instead",
     "reference"},
    {"--builtin", nullptr, kFlag, "also the engine's six built-in passes", "shaders"},

    {"--size", "WxH", kPictureSize, "the frame size, each side 1 to 4096 (default 1920x1080)", "render"},
    {"--at", "T,T,...", {.type = ArgumentType::NumberList, .noun = "a list of times from 0 on", .low = 0},
     "frames at these times (beats, 0 or more), in this order; with --out, times that would share a file name "
     "(the same to three decimals) are refused",
     "render"},
    {"--step", "S", {.type = ArgumentType::Number, .noun = "a step", .low = 0, .aboveLow = true},
     "frames from 0 to the movie's length every S beats, and at the length itself (the default, with S 1)",
     "render"},
    {"--fps", "F", {.type = ArgumentType::Number, .noun = "a frame rate", .low = 0, .high = kMaxFps, .aboveLow = true},
     "the frames of a video at F frames a second: frame n shows n/F seconds of music (default 60 with --video or "
     "--frames)",
     "render"},
    {"--frames", "A-B",
     {.type = ArgumentType::WholeRange, .noun = "a range of frames A-B (from 0, A not after B)", .low = 0,
      .high = kMaxFrameNumber},
     "only frames A to B of that sequence", "render"},
    {"--preroll", "K",
     {.type = ArgumentType::Whole, .noun = "a number of frames", .low = 0, .high = kMaxRenderFrames, .words = "auto"},
     "frames rendered unseen before A: always K, or with auto (the default) only those the range takes over (a "
     "clip copying to the secondary buffer, drawing over a target it did not clear, or a buffer sampled before "
     "the frame redraws it), back to the frame that last drew it afresh, at most 60 (auto:K: at most K); none "
     "when it takes nothing over",
     "render"},
    {"--out", "DIR", kFolder, "write DIR/frame-TTTT.TTT.jpeg (DIR/frame-NNNNNN.jpeg with --fps)", "render"},
    {"--resume", nullptr, kFlag, "skip the frames whose files are already in DIR", "render"},
    {"--video", "FILE.mp4", kVideo, "write an H.264 MP4 video with the music", "render"},
    {"--crf", "N", {.type = ArgumentType::Whole, .noun = "a CRF", .low = 0, .high = kMaxCrf},
     "the video's quality, 0 (best) to 51 (default 18)", "render"},
    {"--music", "FILE", kMusic, "the video's music (default demo.mp3 beside FILE, then here)", "render"},
    {"--count", nullptr, kFlag,
     "render nothing: print \"N frames\", how many the movie has at F frames a second (default 60); with "
     "--preroll, then \"frame A: U unseen\" for each frame A before which a range renders U unseen frames (with "
     "--format json: {\"frames\": N, \"fps\": F, \"bpm\": B, \"music\": the music a video gets (--music, demo.mp3 "
     "beside FILE, then here; null: none), \"unseen\": [{\"frame\": A, \"unseen\": U}, ...]})",
     "render"},
    {"--profile", "FILE.json", {.type = ArgumentType::File, .extensions = "json"},
     "write a Chrome trace (Perfetto, speedscope, chrome://tracing) of where each frame's time goes: its clips, "
     "stages and passes (GPU time where the driver has timer queries), read-back and encoding; written frame by "
     "frame (a render that is killed leaves FILE.json.partial with the frames it finished), and a summary of the "
     "costliest passes goes to standard error",
     "render"},
    {"--every", "N", {.type = ArgumentType::Whole, .noun = "a number of frames", .low = 1, .high = kMaxRenderFrames},
     "only every N-th frame of the sequence, without preroll: a probe of what frames cost (with --profile, "
     "without --out and --video)",
     "render"},

    {"--out", "OUT.mp4", kVideo, "the joined video", "concat"},
    {"--music", "FILE", kMusic, "the music (default demo.mp3 here)", "concat"},

    {"--out", "FILE", {.type = ArgumentType::File, .extensions = "svg|png|dot|gv"},
     "write the picture to FILE, in the format its extension names: .svg, .png or .dot (.gv); without --out, DOT "
     "on standard output",
     "graph"},
    {"--graph", "NAME", {.type = ArgumentType::Text}, "only the nodes of the \"Graph\" named NAME", "graph"},
    {"--timeline", nullptr, kFlag,
     "draw the movie instead: its clips on the eight tracks along the beats, each labelled with its scene and "
     "flags (clear C+Z: clears the colour and depth buffers; copy: copies to the secondary buffer; square: draws "
     "into the square buffer; post: after post-processing)",
     "graph"},

    {"--window", nullptr, kFlag, "in a 1280x720 window (the default)", "play studio"},
    {"--full", nullptr, kFlag, "full screen", "play studio"},
    {"--size", "WxH", kPictureSize, "render at WxH and scale the picture to the window", "play studio"},
    {"--from", "BEAT", {.type = ArgumentType::Number, .noun = "a beat", .low = 0}, "start at BEAT", "play studio"},
    {"--loop", "A-B", {.type = ArgumentType::NumberRange, .noun = "a range of beats A-B (from 0, A before B)", .low = 0},
     "play beats A to B over and over", "play studio"},
    {"--no-watch", nullptr, kFlag, "do not pick up edits to demo.lumo and the stubs under engine/main/",
     "play studio"},
    {"--control", "FILE", {.type = ArgumentType::File},
     "read commands from FILE as they come (a FIFO, or a file that grows), one JSON object a line", "studio"},
    {"--hide-panels", nullptr, kFlag, "start with the panels hidden (Tab shows them)", "studio"},

    {"--format", "text|json", {.type = ArgumentType::Text, .words = "text json"},
     "how findings and results are printed: findings on standard error as FILE:LINE:COLUMN: error: TEXT [code] "
     "and results on standard output as text (text, the default); or (json) standard output is one JSON value: "
     "for validate the array of findings, objects with severity, code, file (null for lumo's own), line, column, "
     "node, slot, stub, stubLine and message; for the other commands an object with the command's result and "
     "that array as \"findings\"",
     "validate eval shaders render concat graph play studio"},
    {"--events", "FILE", {.type = ArgumentType::File},
     "write what happens to FILE as it happens, one JSON object a line: frames drawn (number, beat), keys "
     "handled, reloads taken or kept (and how long they took), the music's position and the samples handed to "
     "the sound device; with studio also the edits (the command, applied or not and why, the first frame that "
     "shows it), the saves (how long they took), conflicts with a file changed on disk, selections, and the "
     "panels hidden or shown",
     "play studio"},
};

// Each row gives the command, the operand name, the rule, then required (default true) and repeats
// (default false). A command's rows are read in table order, so for eval FILE comes first, then
// NAME, then every remaining argument is a TIME. TIME has no bounds, so "-1" is a valid time that
// the parser's option test lets through as an operand. concat needs one segment or more. play and
// studio take at most one DIR and need none. A command with no row, such as reference, refuses
// every operand as unexpected.
const OperandEntry kOperandTable[] = {
    {"validate", "FILE", kDocument},
    {"eval", "FILE", kDocument},
    {"eval", "NAME", {.type = ArgumentType::Text}},
    {"eval", "TIME", {.type = ArgumentType::Number, .noun = "a time"}, false, true},
    {"shaders", "FILE", kDocument},
    {"render", "FILE", kDocument},
    {"concat", "SEGMENT.mp4", kVideo, true, true},
    {"graph", "FILE", kDocument},
    {"play", "DIR", kFolder, false},
    {"studio", "DIR", kFolder, false},
};

}  // namespace

// Help text only; nothing in this file searches for the stub library.
const char* const kStubSearchHelp =
    "The stub library is the first of: --stubs DIR; engine/main/ in the document's folder;\n"
    "engine/main/ in the current folder; ../share/lumo/engine/main/ from the folder of the lumo\n"
    "program (where a package installs it).\n";

// Each span covers its whole static array, so it stays valid for the program's run and its length
// follows the number of rows.
std::span<const CommandEntry> Commands() { return kCommandTable; }
std::span<const ExitStatusEntry> ExitStatuses() { return kExitStatusTable; }
std::span<const GlobalOptionEntry> GlobalOptions() { return kGlobalOptionTable; }
std::span<const OptionEntry> Options() { return kOptionTable; }
// This free function is what CommandLine::Parse reaches as ::Operands, apart from its member of
// the same name.
std::span<const OperandEntry> Operands() { return kOperandTable; }

// Returns the first row with exactly this name, or nullptr; a prefix such as "rend" finds nothing.
const CommandEntry* FindCommand(const std::string& name) {
    for (const CommandEntry& command : kCommandTable) {
        if (name == command.name) return &command;
    }
    return nullptr;
}

// Example: "render" in "validate eval shaders render graph reference" starts after a space and
// ends before one, so it matches. Inside a word such as "reeval", "eval" would fail the start
// test.
bool TakesOption(const OptionEntry& option, const std::string& command) {
    // Whole words of the space-separated list.
    const char* commands = option.commands;
    const size_t length = command.size();
    // The search restarts one character past each hit, so a command found first inside a longer
    // word is still found where it later stands alone.
    for (const char* at = std::strstr(commands, command.c_str()); at != nullptr; at = std::strstr(at + 1, command.c_str())) {
        // at[-1] is read only when at lies past the start of the list.
        const bool starts = at == commands || at[-1] == ' ';
        // at[length] is either within the list or its terminator, because strstr matched length
        // characters at that point.
        const bool ends = at[length] == 0 || at[length] == ' ';
        if (starts && ends) return true;
    }
    return false;
}

// Both the name and the command must match. A name the command does not take gives nullptr, which
// Parse reports as an unknown option together with the nearest names that command does take.
const OptionEntry* FindOption(const std::string& command, const std::string& name) {
    for (const OptionEntry& option : kOptionTable) {
        if (name == option.name && TakesOption(option, command)) return &option;
    }
    return nullptr;
}
