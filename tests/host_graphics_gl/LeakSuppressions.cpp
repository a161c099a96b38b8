// Leak-check suppressions for the GL test programs, on top of the project's: fontconfig keeps a few
// pattern blocks of its configuration for the life of a process that also runs the GL driver.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
