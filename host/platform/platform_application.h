// The platform's application object, made once on first use. Without a
// display to talk to, the off-screen platform is chosen.
#pragma once

#include <cstdint>

void ensurePlatformApplication();

// Drops the platform layer's notes that a user can do nothing about (no
// XDG_RUNTIME_DIR, an off-screen platform that cannot grab the mouse);
// every other message goes on as before. Called before the application
// object is made.
void quietenPlatformNotes();

// The glyphs the platform's font engine could not load (short of memory),
// counted since the notes were quietened; their reports are not printed.
int64_t countTextFailures();
