// The preferences file: an INI file at
// $XDG_CONFIG_HOME/Halvorn/<executable name>.ini (~/.config when the
// variable is unset, empty or not absolute), values in the group "1.0".
// A value missing or not of its kind gives the default.
#pragma once

#include <string>

#include "host/runtime_preferences.h"

// The file's path for an executable (a path or a name; its folder and
// extension are dropped).
std::string runtimePreferencesPath(const char* executable);

// Reads every value into out (defaults first, then limits and letter
// rules). A file that cannot be read or is not a settings file gives the
// defaults, false and one message naming it; it is moved aside to
// "<file>.bad" by the next save. A missing file is not an error. Values
// out of their ranges (a figure font height, the background colour, the
// display digits and loose flag) give the defaults, true, one message
// naming them, and their groups in out->outOfRange for a save that mends
// the file.
bool loadRuntimePreferences(const char* executable, RuntimePreferences* out, std::string* message);

// The groups of values a save writes; the others stay in the file as they
// were.
enum RuntimePreferenceValues : unsigned {
  PreferenceValuesFormat = 1u << 0,     // FormatType, FormatImagSymbol, FormatLoose, FormatNDigits
  PreferenceValuesPlacement = 1u << 1,  // WindowFlags, WindowShowCmd, WindowLeft .. WindowBottom
  PreferenceValuesBarSettings = 1u << 2,           // "BarSettings"
  PreferenceValuesInteractiveHighlight = 1u << 3,  // InteractiveHilight
  PreferenceValuesThickLines = 1u << 4,            // ThickLines
  PreferenceValuesBkColor = 1u << 5,               // BkColor
  PreferenceValuesStartup = 1u << 6,               // the memory, code and flag values read at start
  PreferenceValuesFigureFont = 1u << 7,            // FigFontName, FigFontSize
  PreferenceValuesAll = 0xFFu,
};

// Writes the chosen values: the file's new text is settled beside it and
// replaces it whole, so a failure (a full disk) leaves it as it was. A file
// that cannot be read is renamed to "<file>.bad" (replacing an older one)
// once its replacement is ready. False with one message naming the file,
// the reason and what was done when it cannot be written.
bool saveRuntimePreferences(const char* executable, const RuntimePreferences& prefs,
                            unsigned values, std::string* message);
