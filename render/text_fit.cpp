/*
 * Fits a text into a given width by trying ever shorter starts with an ellipsis, and works out the
 * box a placed text covers. Every width comes from the same measuring function, so device and
 * fallback widths are treated alike.
 */
#include "render/text_fit.h"

#include <cstring>

namespace {

// UTF-8 "…".
constexpr char Ellipsis[] = "\xE2\x80\xA6";
constexpr int EllipsisBytes = 3;

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

double measuredTextWidth(const DrawingInterface* interface, void* context, const char* bytes,
                         int length, double unit) {
  // This estimate stands when the interface cannot measure.
  double width = length * unit;
  if (interface->measureText)
    interface->measureText(bytes, length, &width, nullptr, nullptr, nullptr, context);
  return width;
}

int fitTextWithEllipsis(const DrawingInterface* interface, void* context, const char* bytes,
                        int length, double maxWidth, double unit, char* out, int capacity) {
  if (length <= 0) return 0;
  if (measuredTextWidth(interface, context, bytes, length, unit) <= maxWidth) {
    int n = length < capacity ? length : capacity;
    std::memcpy(out, bytes, size_t(n));
    return n;
  }
  // Shorter starts, a whole character at a time, until one fits with the
  // ellipsis after it.
  for (int keep = length - 1; keep >= 0; keep--) {
    // bytes[keep] is the first byte dropped; if it continues a character, the cut would split it.
    // With "a" and a two-byte letter, keep 2 is skipped and keep 1 is tried.
    if (keep > 0 && keep < length && isContinuationByte(bytes[keep])) continue;
    if (keep + EllipsisBytes > capacity) continue;
    std::memcpy(out, bytes, size_t(keep));
    std::memcpy(out + keep, Ellipsis, EllipsisBytes);
    int n = keep + EllipsisBytes;
    if (measuredTextWidth(interface, context, out, n, unit) <= maxWidth) return n;
  }
  // By now out may hold a rejected attempt, so only the returned length counts.
  return 0;
}

// Left wins over right and below over above; without either bit the text is centred. Placed right
// at x 100 with width 20, it spans 79 to 99.
TextBox textBoxAt(double x, double y, double width, double height, int placement) {
  double left = (placement & TextPlacementLeft)    ? x
                : (placement & TextPlacementRight) ? x - width - 1
                                                   : x - width / 2;
  double bottom = (placement & TextPlacementBelow)   ? y + height + 1
                  : (placement & TextPlacementAbove) ? y - 1
                                                     : y + height / 2;
  return {left, left + width, bottom - height, bottom};
}
