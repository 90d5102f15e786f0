/*
 * Each command changes one field of the caller's preferences, passes it to the running kernel or
 * drawing driver, then saves that one group. The field and the live setting keep the new value
 * even when the save fails; the result speaks only for the file.
 */
#include "host/platform/preference_commands.h"

#include "host/drawing_driver.h"
#include "host/platform/preferences_file.h"
#include "host/runtime_host.h"
#include "kernel/builtin_context.h"

bool toggleInteractiveHighlight(const char* executable, RuntimeHost* host,
                                RuntimePreferences* prefs, std::string* message) {
  // Any nonzero value counts as on: a 5 read from the file becomes 0, then 1.
  prefs->interactiveHighlight = prefs->interactiveHighlight != 0 ? 0 : 1;
  if (host->kernel.kernel != nullptr)
    setInteractiveHighlight(host->kernel.kernel, prefs->interactiveHighlight != 0);
  return saveRuntimePreferences(executable, *prefs, PreferenceValuesInteractiveHighlight, message);
}

bool toggleThickLines(const char* executable, RuntimePreferences* prefs, std::string* message) {
  prefs->thickLines = prefs->thickLines != 0 ? 0 : 1;
  setThickLines(prefs->thickLines);
  return saveRuntimePreferences(executable, *prefs, PreferenceValuesThickLines, message);
}

bool chooseBackgroundColour(const char* executable, uint32_t colour, RuntimePreferences* prefs,
                            std::string* message) {
  // Keeps what the driver returns, not the argument.
  prefs->bkColor = int32_t(setBackgroundColour(colour));
  return saveRuntimePreferences(executable, *prefs, PreferenceValuesBkColor, message);
}
