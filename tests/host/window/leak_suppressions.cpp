// The font configuration library keeps a few blocks of its own for the life
// of the process; the leak checker is told not to report them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
