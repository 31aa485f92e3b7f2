// Places the OpenGL compiler's and linker's messages about a generated
// program at the stub lines they are about. The compiler numbers the lines
// of the program the builder generated, which no author sees; the builder's
// spans (ShaderSource) tell which stub each line came from and which line of
// that stub's text it is.
#pragma once

#include <vector>

#include "core/Diagnostic.h"
#include "shaders/ShaderBuilder.h"

// Findings for the messages a failed build logged (`messages`, as the pass
// keeps them: the compiler's info log, then which stage failed, or the
// linker's log), about `source`. `pass` is the subject of messages that
// fall in no stub.
std::vector<Diagnostic> MapCompilerMessages(const std::vector<BuildMessage>& messages, const ShaderSource& source,
                                            const void* pass);
