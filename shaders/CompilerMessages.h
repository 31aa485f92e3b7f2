// Places the OpenGL compiler's and linker's messages about a generated
// program at the stub lines they are about. The compiler numbers the lines
// of the program the builder generated, which no author sees; the builder's
// spans (ShaderSource) tell which stub each line came from and which line of
// that stub's text it is.
#pragma once

#include <vector>

#include "core/Diagnostic.h"
#include "render/OpenGLAPI.h"
#include "shaders/ShaderBuilder.h"

// Findings for what the compiler and the linker said of a program that was
// not built (`messages`), about `source`. `pass` is the subject of messages
// that fall in no stub.
std::vector<Diagnostic> MapCompilerMessages(const std::vector<ProgramMessage>& messages, const ShaderSource& source,
                                            const void* pass);
