// The break key: Ctrl+Break in the window or SIGINT from the terminal. The
// kernel's abort poll asks whether it was pressed since the last query.
#pragma once

struct EngineContext;

// Installs the SIGINT handler. A second SIGINT that arrives before the
// first was noticed ends the process as SIGINT normally does.
void installBreakKeySignal();
// Ctrl+Break in the window.
void pressBreakKey();
// The abort poll: nonzero once per press.
int isBreakKeyPressed(EngineContext* context, void* data);
