// The runtime's preferences as plain values: what start-up reads, the
// limits and letter rules applied while reading, and what the window, the
// document and the figure commands write back. The file that stores them
// is the platform's (host/platform/preferences_file.h).
#pragma once

#include <cstdint>
#include <string>

class RuntimeHost;

// Bounds of the kernel block, bytes.
constexpr int32_t PreferenceMemSmallest = 8388608;      // 0x800000
constexpr int32_t PreferenceMemLargest = 2146435072;    // 0x7FF00000
constexpr int32_t PreferenceMemMaxDefault = 134217728;  // 0x8000000
constexpr int32_t PreferenceBkColorDefault = 15066597;  // 0xE5E5E5, 0x00BBGGRR

struct RuntimePreferences {
  int32_t memMin = PreferenceMemSmallest;    // first size of the kernel block
  int32_t memMax = PreferenceMemMaxDefault;  // largest size it may grow to
  int32_t codeOptimization = 1;              // nonzero: level 4, zero: level 0
  int32_t ignorePrivate = 0;                 // kept, unused
  int32_t limitMouseRate = 1;                // kept, unused
  int32_t discardAssert = 0;                 // low byte: assert calls dropped
  int32_t interactiveHighlight = 1;
  int32_t thickLines = 0;
  int32_t bkColor = PreferenceBkColorDefault;
  int32_t possibleErrorWarnings = 0;  // low byte kept in the host
  int32_t askBeforeClosing = 0;       // low byte kept in the host
  char formatType = 'g';
  char formatImagSymbol = 'j';
  int32_t formatLoose = 0;
  int32_t formatNDigits = 4;
  // The main window's placement: flags, show command and its normal
  // rectangle in screen pixels. A flags or show value of -1 means "none
  // stored" (the window keeps its current one).
  int32_t windowFlags = -1;
  int32_t windowShowCmd = -1;
  int32_t windowLeft = -1;
  int32_t windowTop = -1;
  int32_t windowRight = -1;
  int32_t windowBottom = -1;
  // The window's saved tool and status bar state: opaque bytes, empty when
  // none was saved.
  std::string barSettings;
  // The figure font: face name (at most 31 units) and height (below 0 a
  // character height in pixels).
  std::u16string figFontName = u"Arial";
  int32_t figFontSize = -11;
  // Reading: the groups of values (RuntimePreferenceValues) in which a
  // value out of its range was replaced by the default, and whether the
  // file holds a display format of its own.
  unsigned outOfRange = 0;
  bool formatStored = false;
};

// Sane ranges of values whose absurd settings would make the runtime
// unusable at every start; outside, the default is used.
constexpr int32_t PreferenceFontHeightSmallest = 4;  // pixels, either sign
constexpr int32_t PreferenceFontHeightLargest = 144;
constexpr int32_t PreferenceBkColorLargest = 0xFFFFFF;
constexpr int32_t PreferenceFormatDigitsLargest = 20;

// The rules of reading. Values are what the file held (already known to
// be numbers); the results are what the runtime uses.
int32_t limitMemMin(int64_t value);
int32_t limitMemMax(int64_t value, int32_t memMin);
// The first character when it is a letter A-Z or a-z, else 'g'.
char chooseFormatLetter(const std::string& text);
// The first character when it is 'i' or 'j', else 'j'.
char chooseImaginaryUnit(const std::string& text);

// The stored rectangle the main window is given at start, or false when
// it is not used: any edge below 0, left > right, top > bottom, or right
// or bottom beyond 1000 pixels. A left (top) edge at or past the screen
// width (height) less the icon width (height) is moved back to it; right
// and bottom stay.
struct StoredWindowRect {
  int32_t left, top, right, bottom;
};
bool storedWindowPlacement(const RuntimePreferences& prefs, int32_t screenWidth,
                           int32_t screenHeight, int32_t iconWidth, int32_t iconHeight,
                           StoredWindowRect* out);

// Start-up's settings of a new host from the preferences (after its
// built-in tables are installed): warning and closing flags, code
// optimisation, the clock, interactive highlight, the display format;
// thick lines and the background colour go to the drawing driver.
void applyRuntimePreferences(RuntimeHost* host, const RuntimePreferences& prefs);
// After the packed application is loaded: a display format the file holds
// is the user's and holds over the one saved in the packed program (which
// applies only while the file has none); the application's own `format`
// commands change it from then on and are written back at the end.
void applyStoredDisplayFormat(RuntimeHost* host, const RuntimePreferences& prefs);
// The engine's display format (possibly changed by `format`) copied into
// the four Format values, for writing back when the document closes.
void readBackDisplayFormat(RuntimeHost* host, RuntimePreferences* prefs);
