// The runtime program: shows the application packed onto it by ovpack.
#include "host/window/runtime_startup.h"

int main(int argc, char** argv) { return runOvruntime(argc, argv); }
