// The platform's application object, made once on first use. Without a
// display to talk to, the off-screen platform is chosen.
#pragma once

void ensurePlatformApplication();
