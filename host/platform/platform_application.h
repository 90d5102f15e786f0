// The platform's application object, made once on first use. Without a
// display to talk to, the off-screen platform is chosen.
#pragma once

void ensurePlatformApplication();

// Drops the platform layer's notes that a user can do nothing about (no
// XDG_RUNTIME_DIR, an off-screen platform that cannot grab the mouse);
// every other message goes on as before. Called before the application
// object is made.
void quietenPlatformNotes();
