// The program's entry point. The two programs differ only in the start-up flag of their build.
#include "game/Program.h"

#ifndef TARVIK_STARTUP_FLAG
#error "TARVIK_STARTUP_FLAG must be 0 (release) or 1 (test)"
#endif

constexpr bool kStartupFlag = TARVIK_STARTUP_FLAG != 0;

int main()
{
    UseDisplayBackends();
    return RunTarvik(kStartupFlag);
}
