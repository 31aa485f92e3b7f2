// lumo-player: plays the production in the current directory.
//   lumo-player            full screen (without a display: offscreen at 1920 × 1080)
//   lumo-player --window   in a 1280 × 720 window
//   lumo-player --video    writes every frame as videodump-%08d.jpeg, no music
#include <exception>

#include "app/CommandLine.h"
#include "app/Player.h"
#include "core/Diagnostic.h"
#include "core/DiagnosticCodes.h"
#include "core/LargeStack.h"
#include "core/Logger.h"

int main(int argc, char** argv) {
    Logger::Get().AddSink(Delegate::ForFunction(&DebugOutputSink));
    const PlayerOptions options = ParseCommandLine(argc, argv);
    // On a thread with a large stack, where the OpenGL driver's compiler has
    // room for the longest stubs the builder lets through.
    ExitOnLargeStack([&]() -> int {
        try {
            return RunPlayer(options);
        } catch (const std::exception& error) {
            REPORT_ERROR("WinMain", DiagnosticCodes::kInternal, "The player stopped: %s", error.what());
        } catch (...) {
            REPORT_ERROR("WinMain", DiagnosticCodes::kInternal, "The player stopped on an unknown error.");
        }
        return kPlayerExitFailure;
    });
}
