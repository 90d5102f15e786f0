// The device a copy paints on: every operation goes to a raster device (the
// clipboard's bitmap, painted as the view paints) and to a vector device
// (the clipboard's picture), so that one drawing of the figure makes both.
// Text and font measurements come from the raster device. The dotted
// selection frames are not copied.
#pragma once

#include "host/device_context.h"

class CopyDevice final : public DeviceContext {
 public:
  CopyDevice(DeviceContext* raster, DeviceContext* vector) : raster_(raster), vector_(vector) {}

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

 private:
  DeviceContext* raster_;
  DeviceContext* vector_;
};
