#include "render/ShaderProgram.h"

#include "render/OpenGLAPI.h"

ShaderProgram::~ShaderProgram() {
    // Through the layer, so that its cache forgets the program. Without the
    // layer the context is gone (the engine is shut down) and with it the
    // objects. Name 0 is skipped, so a half-made program is fine.
    if (TheOpenGLAPI != nullptr) TheOpenGLAPI->DeleteProgram(*this);
}
