// What an SVG picture of nvxfig shows: its texts where they stand, its
// polylines with their stroke colours, and the frame of its plot area; and
// the width of a text in the font the pictures use.
#pragma once

#include <QtCore/QString>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/device_context.h"
#include "host/platform/painter_device.h"

namespace svg_picture {

struct Text {
  double x, y;  // left end and baseline
  std::string text;
};

struct Polyline {
  std::string stroke;  // "#rrggbb"
  std::vector<std::pair<double, double>> points;
};

struct Frame {
  double left, right, top, bottom;
};

struct Picture {
  std::vector<Text> texts;
  std::vector<Polyline> lines;
  std::vector<Frame> frames;  // closed black rectangles, in drawing order
};

inline std::string attribute(const std::string& tag, const char* name) {
  std::string key = std::string(" ") + name + "=\"";
  size_t at = tag.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  return tag.substr(at, tag.find('"', at) - at);
}

inline std::string decodeEntities(std::string s) {
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities)
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + 1))
      s.replace(at, std::string(from).size(), to);
  return s;
}

inline bool isFrame(const Polyline& p, Frame* f) {
  if (p.points.size() != 5 || p.stroke != "#000000" || p.points[0] != p.points[4]) return false;
  const auto& q = p.points;
  if (!(q[0].second == q[1].second && q[1].first == q[2].first && q[2].second == q[3].second &&
        q[3].first == q[0].first))
    return false;
  *f = {q[0].first, q[1].first, q[2].second, q[0].second};
  return f->left < f->right && f->top < f->bottom;
}

inline Picture readPicture(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string svg = buffer.str();
  Picture picture;
  std::string stroke;
  for (size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    size_t end = svg.find('>', at);
    if (end == std::string::npos) break;
    std::string tag = svg.substr(at, end - at);
    if (tag.rfind("<g ", 0) == 0) {
      stroke = attribute(tag, "stroke");
    } else if (tag.rfind("<polyline", 0) == 0) {
      Polyline line{stroke, {}};
      std::istringstream points(attribute(tag, "points"));
      double x, y;
      char comma;
      while (points >> x >> comma >> y) line.points.push_back({x, y});
      Frame f;
      if (isFrame(line, &f)) picture.frames.push_back(f);
      picture.lines.push_back(std::move(line));
    } else if (tag.rfind("<text", 0) == 0) {
      size_t close = svg.find("</text>", end);
      if (close == std::string::npos) break;
      picture.texts.push_back({std::stod(attribute(tag, "x")), std::stod(attribute(tag, "y")),
                               decodeEntities(svg.substr(end + 1, close - end - 1))});
    }
  }
  return picture;
}

// The width of a text as nvxfig draws it with the default figure font, or
// with a figure font of `pixels` (not 0).
inline double textWidth(const std::string& text, int32_t pixels = 0) {
  static std::unique_ptr<PainterDevice> device = PainterDevice::createImage(16, 16, 0);
  DeviceFont font;
  font.height = -pixels;
  if (pixels > 0)
    device->selectFont(font);
  else
    device->selectDefaultFont();
  std::u16string units = QString::fromUtf8(text.data(), qsizetype(text.size())).toStdU16String();
  int32_t width = 0, height = 0;
  device->textExtent(units.data(), int64_t(units.size()), &width, &height);
  return width;
}

}  // namespace svg_picture
