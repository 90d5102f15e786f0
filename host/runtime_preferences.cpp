/*
 * Turns stored preference values into ones the runtime can use and moves them between the plain
 * structure and the host. The limit and choose functions clean single values, with the lower
 * memory limit settled before the upper one, which depends on it. The apply functions push the
 * structure into the host and the drawing driver, and the read-back brings the display format home
 * again.
 */
#include "host/runtime_preferences.h"

#include "host/drawing_driver.h"
#include "host/runtime_clock.h"
#include "host/runtime_host.h"
#include "kernel/builtin_context.h"

namespace {

// Largest placement edge restored; a bigger window keeps the default.
constexpr int32_t PlacementBound = 1000;

// Compares in 64 bits before narrowing: 5000000000 gives high, where a plain cast would wrap to
// 705032704.
int32_t clampToInt32(int64_t value, int32_t low, int32_t high) {
  return value < low ? low : value > high ? high : int32_t(value);
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

int32_t limitMemMin(int64_t value) {
  return clampToInt32(value, PreferenceMemSmallest, PreferenceMemLargest);
}

// memMin must already come from limitMemMin. As the lower bound it keeps the maximum from falling
// below the first size: with memMin 16777216, a value of 8388608 becomes 16777216.
int32_t limitMemMax(int64_t value, int32_t memMin) {
  return clampToInt32(value, memMin, PreferenceMemLargest);
}

char chooseFormatLetter(const std::string& text) {
  return !text.empty() && isAsciiLetter(text[0]) ? text[0] : 'g';
}

char chooseImaginaryUnit(const std::string& text) {
  return !text.empty() && (text[0] == 'i' || text[0] == 'j') ? text[0] : 'j';
}

bool storedWindowPlacement(const RuntimePreferences& p, int32_t screenWidth, int32_t screenHeight,
                           int32_t iconWidth, int32_t iconHeight, StoredWindowRect* out) {
  // The default edges of -1 end here, so a file without a placement leaves *out unwritten.
  if (p.windowLeft < 0 || p.windowTop < 0 || p.windowRight < 0 || p.windowBottom < 0) return false;
  if (p.windowLeft > p.windowRight || p.windowRight > PlacementBound) return false;
  if (p.windowTop > p.windowBottom || p.windowBottom > PlacementBound) return false;
  *out = {p.windowLeft, p.windowTop, p.windowRight, p.windowBottom};
  int64_t leftLimit = int64_t(screenWidth) - iconWidth;
  int64_t topLimit = int64_t(screenHeight) - iconHeight;
  // On a screen 800 wide with a 32 pixel icon the limit is 768, so a left edge of 900 becomes 768.
  if (out->left >= leftLimit) out->left = int32_t(leftLimit);
  if (out->top >= topLimit) out->top = int32_t(topLimit);
  return true;
}

void applyRuntimePreferences(RuntimeHost* host, const RuntimePreferences& p) {
  host->possibleErrorWarnings = uint8_t(p.possibleErrorWarnings);
  host->askBeforeClosing = uint8_t(p.askBeforeClosing);
  host->setCodeOptimization(p.codeOptimization != 0 ? 4 : 0, uint8_t(p.discardAssert) != 0);
  host->setTimerCallback(&measureElapsedTime, runtimeClockStates, RuntimeClockStateSize);
  // This call goes straight to the kernel function, without a forwarder's own test for a missing
  // kernel.
  if (host->kernel.kernel != nullptr)
    setInteractiveHighlight(host->kernel.kernel, uint8_t(p.interactiveHighlight) != 0);
  setThickLines(p.thickLines);
  setBackgroundColour(uint32_t(p.bkColor));
  host->setDisplayFormat(p.formatType, p.formatNDigits, p.formatImagSymbol, p.formatLoose != 0);
}

void applyStoredDisplayFormat(RuntimeHost* host, const RuntimePreferences& p) {
  if (p.formatStored)
    host->setDisplayFormat(p.formatType, p.formatNDigits, p.formatImagSymbol, p.formatLoose != 0);
}

void readBackDisplayFormat(RuntimeHost* host, RuntimePreferences* p) {
  // The locals start from the stored values, so an output the host leaves alone keeps its setting.
  bool loose = p->formatLoose != 0;
  int digits = p->formatNDigits;
  host->getDisplayFormat(&p->formatType, &digits, &p->formatImagSymbol, &loose);
  p->formatNDigits = digits;
  p->formatLoose = loose ? 1 : 0;
}
