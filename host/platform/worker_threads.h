// The platform's worker threads (the pool the drawing and image code of the
// platform fills large areas with), started once at start-up and kept.
//
// The platform starts a pool thread when it first splits a fill and waits
// for its part; a thread that cannot be created (a memory limit, a limit
// of processes) never takes its part, and the wait never ends. So the
// pool's threads are started while the program is young, and kept for its
// life, so that no later fill needs a new one: under a memory limit fewer
// of them, with small stacks.
#pragma once

#include <string>

// False, with the reason, when the pool's threads could not be started: the
// window could not be painted then, and the program must end at once
// (std::_Exit): the pool's own end would wait for a thread that never ran.
bool startWorkerThreads(std::string* why);
