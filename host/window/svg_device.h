// A device writing a compact SVG picture into memory: shapes of one style
// in one clip share a group, points are whole pixels, so the picture grows
// by a few dozen bytes for each face of a surface. Text metrics come from
// another device (the raster the copy paints on).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/device_context.h"

class SvgDevice final : public DeviceContext {
 public:
  SvgDevice(int32_t width, int32_t height, DeviceContext* metrics);
  // The picture, complete; painting ends.
  std::string finish();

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
  struct Rect {
    int32_t left, top, right, bottom;
  };
  struct State {
    std::optional<Rect> clip;
    int32_t clipId = -1;
    DevicePenStyle penStyle = DevicePenSolid;
    int32_t penWidth = 1;
    uint32_t penColour = 0;
    std::optional<uint32_t> brush;
    std::string fontAttributes;
    uint32_t textColour = 0;
  };

  // Adds the element <open ATTRIBUTES tail> in the current clip: elements
  // of the same attributes in a row share a group that carries them.
  void element(const std::string& attributes, const std::string& open, const std::string& tail);
  void flushRun();
  void closeGroup();
  std::string penAttributes() const;
  std::string shapeAttributes() const;  // brush fill and pen outline
  void flushLine();
  void setFont(const std::u16string& face, double pixels, bool bold, bool italic, bool underline);

  DeviceContext* metrics_;
  std::string out_;
  State state_;
  std::vector<State> saved_;
  std::vector<Rect> clips_;  // clip rectangles defined so far, by id
  bool groupOpen_ = false;   // the group of the current clip
  int32_t groupClip_ = -1;
  // The elements in a row that share their attributes, not yet written.
  std::string runAttributes_;
  std::vector<std::pair<std::string, std::string>> run_;
  std::vector<DevicePoint> line_;  // the polyline being drawn
  DevicePoint current_{0, 0};
  bool finished_ = false;
};
