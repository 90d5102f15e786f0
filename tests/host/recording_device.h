// A device context that records every call as one text line (the operation,
// then its integer arguments; texts in UTF-8, colours in hex). Text extents
// and metrics are fixed by the test.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "host/device_context.h"

class RecordingDevice final : public DeviceContext {
 public:
  std::vector<std::string> log;
  int32_t extentWidth = 13;
  int32_t extentHeight = 15;
  bool hasMetrics = true;
  DeviceTextMetrics metrics{14, 11, 3, 2};
  bool fontsFail = false;  // selectFont answers false

  // The recorded lines that start with one of the operation names.
  std::vector<std::string> calls(std::initializer_list<const char*> operations) const;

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
  bool textMetrics(DeviceTextMetrics* m) override;
  void setTextColour(uint32_t colour) override;
  void textOut(int32_t x, int32_t y, const char16_t* text, int64_t count) override;
  void focusRect(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
  void imageRow(int32_t x, int32_t y, const uint8_t* bgr, int32_t width, int32_t copies) override;
  void fillSolidRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                     uint32_t colour) override;

 private:
  void add(const std::string& op, std::initializer_list<int64_t> values,
           const std::string& tail = "");
};
