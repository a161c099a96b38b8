// Hooks for tests of the HLSL compiler: faults of the child process that runs the compiler's front end, how
// long a compile waits for that child, and how long the child waits for the next compile.
#pragma once

namespace host {

enum class ShaderCompilerFault {
    None,
    Crash,           // the child raises SIGSEGV
    Exit,            // the child exits with status 3
    Hang,            // the child never answers
    ShortAnswer,     // the child's answer ends before the length its header gives
    OversizedAnswer, // the header gives a length beyond any answer's
    GarbledAnswer,   // the answer's log runs past the end of its body
};

// The next compile's child fails as given instead of compiling; one compile only.
void FailNextShaderCompile(ShaderCompilerFault fault);

// How long a compile waits for its child's answer before it kills the child (30 s; 0 restores that).
void SetShaderCompileTimeLimit(int milliseconds);

// How long the child waits for another compile before it ends (10 s; 0 restores that), from the next
// compile on.
void SetShaderCompilerIdleLimit(int milliseconds);

} // namespace host
