#include "render/ShaderProgram.h"

#include <GL/glew.h>

ShaderProgram::~ShaderProgram() {
    // Name 0 is ignored by every delete call, so a half-made program is fine.
    glDeleteProgram(program);
    glDeleteShader(vertexShader);
    glDeleteShader(fragmentShader);
    glDeleteBuffers(1, &uniformBuffer);
}
