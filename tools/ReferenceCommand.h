// `lumo reference`: prints, as JSON, the tables the engine itself knows and
// the authors' manual is generated from (tools/make-reference.py): every
// registered node class with the slots a document can name (a value slot's
// type and default, a node slot's single or multi connection and the classes
// it accepts), and the global uniforms a stub may read. The engine is brought
// up headless with the stub library, so that classes whose slots come from
// library stubs ("Solid Material") show them as a document sees them.
#pragma once

#include <string>

// Exit status: 0 printed, 3 no stub folder or no OpenGL 4.3 context.
int PrintReference(const std::string& stubFolder);
