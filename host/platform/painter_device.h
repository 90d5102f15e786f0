// A device context painting with the platform's painter on a raster image
// (kept in memory, saved as PNG) or into an SVG file. This header names no
// platform type, so tools that include no platform header can paint through
// the drawing driver and save what they painted. On a 32-bit image, small
// solid polygons and one-pixel solid lines inside the image and the clip are
// painted straight into its pixels, exactly as the painter would paint them
// (NVX_DIRECT_RASTER=0 in the environment turns that off).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/device_context.h"

class PainterDevice final : public DeviceContext {
 public:
  // A device on a new image filled with `background` (0x00BBGGRR); null when
  // the image cannot be made.
  static std::unique_ptr<PainterDevice> createImage(int32_t width, int32_t height,
                                                    uint32_t background);
  // A device painting an SVG picture of that size, kept in memory until
  // `savePicture`.
  static std::unique_ptr<PainterDevice> createSvg(int32_t width, int32_t height);
  ~PainterDevice() override;

  int32_t width() const;
  int32_t height() const;
  // Ends painting (an SVG picture is complete afterwards); later operations
  // do nothing. True when everything was painted.
  bool finish();
  // Whether a glyph of the text painted since the device was made could not
  // be loaded (the font engine short of memory): the picture is not whole.
  bool textFailed() const;
  // Image devices: the colour (0x00BBGGRR) of a pixel, 0 outside the image.
  uint32_t pixel(int32_t x, int32_t y);
  // The picture written to path, an image as PNG, a vector device as SVG
  // (painting ends); it replaces an older file only once complete. False
  // with the reason in *why.
  bool savePicture(const char* path, std::string* why);

  void saveState() override;
  void restoreState() override;
  void intersectClip(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void selectPen(DevicePenStyle style, int32_t width, uint32_t colour) override;
  void selectSolidBrush(uint32_t colour) override;
  void selectNullBrush() override;
  void polygon(const DevicePoint* points, int32_t count) override;
  void moveTo(int32_t x, int32_t y) override;
  void lineTo(int32_t x, int32_t y) override;
  void ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void setPixel(int32_t x, int32_t y, uint32_t colour) override;
  bool selectFont(const DeviceFont& font) override;
  bool selectPointFont(const std::u16string& face, int32_t tenthsOfPoint) override;
  void selectDefaultFont() override;
  void textExtent(const char16_t* text, int64_t count, int32_t* width, int32_t* height) override;
  bool textMetrics(DeviceTextMetrics* metrics) override;
  void setTextColour(uint32_t colour) override;
  void textOut(int32_t x, int32_t y, const char16_t* text, int64_t count) override;
  void focusRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void imageRow(int32_t x, int32_t y, const uint8_t* bgr, int32_t width, int32_t copies) override;
  void fillSolidRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                     uint32_t colour) override;

  struct Impl;

 private:
  friend struct PainterDeviceImage;
  explicit PainterDevice(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
