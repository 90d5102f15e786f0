// The figure preference commands of the Edit menu: each changes the
// setting at once and writes its one value; the caller then repaints the
// main window. The colour dialog is the caller's.
#pragma once

#include <cstdint>
#include <string>

#include "host/runtime_preferences.h"

// Interactive highlight inverted, handed to the host's kernel, written as
// "InteractiveHilight". False with a message when it cannot be written.
bool toggleInteractiveHighlight(const char* executable, RuntimeHost* host,
                                RuntimePreferences* prefs, std::string* message);
// Thick lines inverted in the drawing driver, written as "ThickLines".
bool toggleThickLines(const char* executable, RuntimePreferences* prefs, std::string* message);
// A colour chosen in the dialog (0x00BBGGRR): the driver's background,
// written as "BkColor".
bool chooseBackgroundColour(const char* executable, uint32_t colour, RuntimePreferences* prefs,
                            std::string* message);
