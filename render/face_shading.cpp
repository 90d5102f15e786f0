#include "render/face_shading.h"

#include <cmath>

#include "render/colour_map.h"

namespace {

constexpr int32_t FaceColourByRange = 0x10;
constexpr int32_t FaceColourValues = 0x20;
constexpr int32_t FaceColourRgb = 0x40;
constexpr int32_t FaceColourSingle = 0x80;

// A byte from 0 to 255.9999 (anything else, NaN included, is clamped).
uint32_t clampedByte(double v) {
  if (!(v > 0)) return 0;
  return v >= 255 ? 255 : uint32_t(v);
}

uint32_t colourWord(uint32_t red, uint32_t green, uint32_t blue) {
  return red | green << 8 | blue << 16 | 0xFF000000u;
}

// The mean of plane[v] over the face's three vertices.
double meanOf(const double* plane, const int32_t* vertices) {
  return (plane[vertices[0]] + plane[vertices[1]] + plane[vertices[2]]) / 3;
}

}  // namespace

double faceShadingFactor(const double* material, const double* lights, int32_t lightCount,
                         const double* p0, const double* p1, const double* p2, bool front) {
  if (!lights) return 1;
  double ambient = material ? material[0] : DefaultAmbient;
  double diffuse = material ? material[1] : DefaultDiffuse;
  double u[3], v[3];
  for (int k = 0; k < 3; k++) {
    u[k] = p1[k] - p0[k];
    v[k] = p2[k] - p0[k];
  }
  double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
  double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  // A face without an area has no normal: it catches no light.
  double k = length > 0 && std::isfinite(length) ? (front ? 1 : -1) / length : 0;
  for (double& c : n) c *= k;
  double s = ambient;
  for (int32_t i = 0; i < lightCount; i++) {
    const double* l = lights + 6 * int64_t(i);
    double d = n[0] * l[0] + n[1] * l[1] + n[2] * l[2];
    if (d > 0) s += diffuse * d;
  }
  // A material that is negative or not a number gives black, never a
  // wrapped colour.
  if (!(s > 0)) return 0;
  return s > 1 ? 1 : s;
}

uint32_t shadedFaceColour(const FaceLayout& layout, const int32_t* vertices, double s,
                          const double* map, int32_t rows) {
  int32_t flags = layout.flags, n = layout.points;
  bool single = flags & FaceColourSingle;
  const double* values = layout.z + n;
  const double* rgb = values + ((flags & FaceColourValues) ? (single ? 1 : n) : 0);
  if (flags & FaceColourRgb) {
    uint32_t c[3];
    for (int ch = 0; ch < 3; ch++) {
      double part = single ? rgb[ch] : meanOf(rgb + int64_t(ch) * n, vertices);
      part = part > 0 ? (part < 1 ? part : 1) : 0;
      c[ch] = clampedByte(std::floor(s * 255.9999 * part));
    }
    return colourWord(c[0], c[1], c[2]);
  }
  double v;
  if (flags & FaceColourValues) {
    v = single ? values[0] : meanOf(values, vertices);
  } else {
    v = meanOf(layout.z, vertices);
    if (flags & FaceColourByRange) {
      const double* range = rgb;  // right after the colour values, of which there are none
      // A flat surface takes the first colour.
      // Halves: the whole range of values near the largest doubles overflows.
      v = range[1] > range[0] ? (v / 2 - range[0] / 2) / (range[1] / 2 - range[0] / 2) : 0;
    }
  }
  uint8_t rgba[4];
  colourMapLookup(map, rows, v, rgba);
  return colourWord(clampedByte(std::floor(rgba[0] * s + 0.5)),
                    clampedByte(std::floor(rgba[1] * s + 0.5)),
                    clampedByte(std::floor(rgba[2] * s + 0.5)));
}

const double* faceColourPlane(const FaceLayout& layout) {
  if (layout.flags & (FaceColourRgb | FaceColourSingle)) return nullptr;
  return (layout.flags & FaceColourValues) ? layout.z + layout.points : layout.z;
}
