// The commands of `lumo`, one file each (cli/ValidateCommand.cpp, ...). Each
// runs on a command line that the parser has read by the command table
// (cli/CommandTable.cpp) and returns the exit status (cli/ExitStatus.h).
#pragma once

class CommandLine;
class FindingConsole;

int RunValidate(const CommandLine& line, FindingConsole& sink);
int RunEval(const CommandLine& line, FindingConsole& sink);
int RunShaders(const CommandLine& line, FindingConsole& sink);
int RunRender(const CommandLine& line, FindingConsole& sink);
int RunConcat(const CommandLine& line, FindingConsole& sink);
int RunGraph(const CommandLine& line, FindingConsole& sink);
int RunPlay(const CommandLine& line, FindingConsole& sink);
int RunStudio(const CommandLine& line, FindingConsole& sink);
int RunReference(const CommandLine& line, FindingConsole& sink);

// The limits the table gives the options and the commands apply: the sides
// of a rendered or played picture, the frame rate and frame numbers of a
// render, the most frames it renders in one run, the video's quality.
inline constexpr int kMaxPictureSide = 4096;
inline constexpr double kMaxFps = 1000.0;
inline constexpr long kMaxFrameNumber = 999999999;
inline constexpr long kMaxRenderFrames = 1000000;
inline constexpr int kMaxCrf = 51;

// The music the player plays beside its document.
inline constexpr const char* kMusicFile = "demo.mp3";
