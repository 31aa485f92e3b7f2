// Runs the engine on a thread with a large stack.
//
// Mesa's GLSL compiler recurses once per operator of an expression: a shader
// with a long chain like "a + b + c + ..." overflows the 8 MB stack of a
// program's main thread at about 16,000 to 30,000 terms (llvmpipe), and the
// process dies in the driver. The player, the lumo tool and the tests
// therefore do all their work, OpenGL included (compiling and linking, and
// llvmpipe's code generation when a program first draws), on one thread
// with kEngineStackBytes of stack; only reserved address space, the pages
// are taken as the stack grows. The shader builder refuses stubs beyond
// limits measured to fit this stack with a wide margin (ShaderBuilder.h).
#pragma once

#include <cstddef>
#include <functional>

// 256 MiB: a stage at the builder's limits needs about 16 MiB.
constexpr size_t kEngineStackBytes = size_t{256} << 20;

// Runs `body` on a new thread with `stackBytes` of stack and ends the
// program there, with std::exit and body's result: what libraries keep per
// thread (SDL keeps the current OpenGL context so) stays reachable to the
// end, for the engine's shut-down at exit and for the leak checker. An
// exception that leaves `body` ends the program as an uncaught one does.
// When no such thread can be made, `body` runs on the calling thread (with
// a warning on standard error).
[[noreturn]] void ExitOnLargeStack(const std::function<int()>& body, size_t stackBytes = kEngineStackBytes);
