// The drawing interface: the only road by which the kernel, the figures and
// the renderer draw. A table of thirteen operation slots (any may be null)
// followed by the parameters of the device. Every operation receives the
// opaque drawing context as its last argument.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records/plot_style.h"

enum TextPlacement : int {
  TextPlacementLeft = 1,
  TextPlacementRight = 2,
  TextPlacementBelow = 4,
  TextPlacementAbove = 8,
};
enum FontStyle : int { FontStyleBold = 1, FontStyleItalic = 2, FontStyleUnderline = 4 };
enum FillMode : int { FillModeBackground = 0, FillModeWhite = 1 };

struct DrawingInterface {
  // Slots, in this fixed order.
  void (*pushClipRect)(double left, double right, double top, double bottom, void* context);
  void (*popClipRect)(void* context);
  void (*drawPolyline)(const double* x, const double* y, int count, const PlotStyle* style,
                       void* context);
  void (*drawEllipse)(double centerX, double centerY, double radiusX, double radiusY,
                      const PlotStyle* style, void* context);
  void (*reserved)(void* context);  // always empty
  void (*drawText)(double x, double y, const char* text, int length, int placement,
                   const uint8_t* color, void* context);
  void (*measureText)(const char* text, int length, double* width, double* height, double* descent,
                      double* axis, void* context);
  void (*selectFont)(const char* face, double size, int style, const uint32_t* defaultColor,
                     void* context);
  void (*drawFocusRect)(double left, double top, double right, double bottom, int show,
                        void* context);
  void (*drawFrameRect)(double left, double top, double right, double bottom, void* context);
  void (*drawImage)(int x, int y, int columns, int rows, int cellWidth, int cellHeight,
                    const uint8_t* red, const uint8_t* green, const uint8_t* blue, void* context);
  void (*getPixelScale)(double* x, double* y, void* context);
  void (*fillRect)(double left, double top, double right, double bottom, int mode, void* context);
  // Device parameters.
  double leftMarginFactor;
  double rightMarginFactor;
  double topMarginFactor;
  double bottomMarginFactor;
  double deviceScaleX;
  double deviceScaleY;
  double layoutUnitX;
  double layoutUnitY;
  double hitDistance;
  uint8_t yAxisUp;
  uint8_t linesOnly;  // styled polylines are drawn without their markers
};
// Other code addresses the operations by slot: thirteen pointers in order,
// then the nine doubles, then the two bytes.
static_assert(offsetof(DrawingInterface, reserved) == 4 * sizeof(void*));
static_assert(offsetof(DrawingInterface, fillRect) == 12 * sizeof(void*));
static_assert(offsetof(DrawingInterface, leftMarginFactor) == 13 * sizeof(void*));
static_assert(offsetof(DrawingInterface, yAxisUp) == 13 * sizeof(void*) + 9 * sizeof(double));
static_assert(offsetof(DrawingInterface, linesOnly) == offsetof(DrawingInterface, yAxisUp) + 1);
