/*
 * Turns a cursor kind into a mouse cursor drawn from vector shapes. figureCursor checks the kind
 * and asks pictureOf for its picture; draw then gathers the whole shape in one path, which Strokes
 * paints onto a transparent pixmap before the cursor is made. Finished cursors stay in a static
 * array, so a kind is drawn at its first request and the same pointer comes back afterwards.
 * Pixmaps need the running GUI application, so nothing is built before that first call.
 */
#include "host/platform/figure_cursors.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace {

constexpr int Size = 32;

enum class Picture {
  Manipulate,
  Drag,
  DragX,
  ZoomIn,
  ZoomOut,
  ZoomXIn,
  ZoomXOut,
  PanTilt,
  Roll,
  Orbit,
  DollyLateral,
  DollyForward,
};

// Every stroke is drawn twice, wide in white then narrow in black, so the
// cursor shows on any figure.
class Strokes {
 public:
  explicit Strokes(QPixmap* pixmap) : painter_(pixmap) {
    painter_.setRenderHint(QPainter::Antialiasing, true);
  }
  void path(const QPainterPath& p) {
    painter_.strokePath(p, QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter_.strokePath(p, QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }

 private:
  QPainter painter_;
};

// A double-headed arrow from a to b.
void arrow(QPainterPath* p, QPointF a, QPointF b) {
  QPointF d = b - a;
  // The floor of 1 keeps the division below defined when both ends coincide. For (4,16) to
  // (28,16), u is (1,0) and n is (0,1), so the barbs at the first tip start at (8,19) and (8,13).
  double length = std::max(std::hypot(d.x(), d.y()), 1.0);
  QPointF u = d / length, n(-u.y(), u.x());
  p->moveTo(a);
  p->lineTo(b);
  // The direction is negated for b so that both heads lean back over the shaft.
  for (auto [tip, dir] : {std::pair{a, u}, std::pair{b, -u}}) {
    p->moveTo(tip + 4 * dir + 3 * n);
    p->lineTo(tip);
    p->lineTo(tip + 4 * dir - 3 * n);
  }
}

void magnifier(QPainterPath* p, const char* sign, bool alongX) {
  p->addEllipse(QPointF(12, 12), 8, 8);
  p->moveTo(18, 18);
  p->lineTo(28, 28);
  p->moveTo(8, 12);
  p->lineTo(16, 12);
  // The horizontal bar is already in the path for either sign; this upright turns the minus into a
  // plus.
  if (sign[0] == '+') {
    p->moveTo(12, 8);
    p->lineTo(12, 16);
  }
  if (alongX) arrow(p, QPointF(2, 29), QPointF(16, 29));
}

QCursor draw(Picture picture) {
  QPixmap pixmap(Size, Size);
  pixmap.fill(Qt::transparent);
  QPainterPath p;
  // The hot spot is the centre unless a picture moves it, as to the pointer's tip or the middle of
  // the lens.
  QPoint hot(16, 16);
  switch (picture) {
    case Picture::Manipulate:  // a pointing arrow with a small cross
      p.moveTo(4, 4);
      p.lineTo(4, 22);
      p.lineTo(9, 17);
      p.lineTo(14, 26);
      p.lineTo(17, 24);
      p.lineTo(12, 15);
      p.lineTo(19, 15);
      p.closeSubpath();
      arrow(&p, QPointF(20, 24), QPointF(30, 24));
      hot = QPoint(4, 4);
      break;
    case Picture::Drag:
      arrow(&p, QPointF(4, 16), QPointF(28, 16));
      arrow(&p, QPointF(16, 4), QPointF(16, 28));
      break;
    case Picture::DragX:
      arrow(&p, QPointF(4, 16), QPointF(28, 16));
      break;
    case Picture::ZoomIn:
    case Picture::ZoomOut:
    case Picture::ZoomXIn:
    case Picture::ZoomXOut: {
      bool in = picture == Picture::ZoomIn || picture == Picture::ZoomXIn;
      bool x = picture == Picture::ZoomXIn || picture == Picture::ZoomXOut;
      magnifier(&p, in ? "+" : "-", x);
      hot = QPoint(12, 12);
      break;
    }
    case Picture::PanTilt:
      arrow(&p, QPointF(4, 16), QPointF(28, 16));
      arrow(&p, QPointF(16, 4), QPointF(16, 28));
      p.addEllipse(QPointF(16, 16), 5, 5);
      break;
    case Picture::Roll:
      // Moving to the arc's start first avoids a line from the path's current position. Angles run
      // counterclockwise from three o'clock, so the sweep goes from 30 to 330 degrees and leaves a
      // gap of 60 on the right.
      p.arcMoveTo(QRectF(5, 5, 22, 22), 30);
      p.arcTo(QRectF(5, 5, 22, 22), 30, 300);
      arrow(&p, QPointF(24, 6), QPointF(26, 10));
      break;
    case Picture::Orbit:
      p.addEllipse(QPointF(16, 16), 12, 6);
      p.addEllipse(QPointF(16, 16), 3, 3);
      break;
    case Picture::DollyLateral:
      arrow(&p, QPointF(4, 22), QPointF(28, 22));
      p.addRect(QRectF(10, 6, 12, 9));
      break;
    case Picture::DollyForward:
      arrow(&p, QPointF(16, 4), QPointF(16, 28));
      p.addRect(QRectF(6, 11, 6, 9));
      break;
  }
  // The temporary ends its painter with this statement, before the pixmap is used for the cursor.
  Strokes(&pixmap).path(p);
  return QCursor(pixmap, hot.x(), hot.y());
}

// The picture of kinds 1 .. 14; kind 8 is the arrow.
std::optional<Picture> pictureOf(int32_t kind) {
  switch (kind) {
    case 1:
      return Picture::Manipulate;
    case 2:
      return Picture::ZoomIn;
    case 3:
      return Picture::ZoomOut;
    case 4:
      return Picture::ZoomXIn;
    case 5:
      return Picture::ZoomXOut;
    case 6:
      return Picture::Drag;
    case 7:
      return Picture::DragX;
    case 9:
    case 10:
      return Picture::Orbit;
    case 11:
      return Picture::Roll;
    case 12:
      return Picture::PanTilt;
    case 13:
      return Picture::DollyLateral;
    case 14:
      return Picture::DollyForward;
    default:
      return std::nullopt;
  }
}

}  // namespace

const QCursor* figureCursor(int32_t kind) {
  if (kind < 0 || kind > 14) return nullptr;
  static const QCursor arrowCursor(Qt::ArrowCursor);
  // Indexed by kind, not by picture: 9 and 10 share a drawing but hold a cursor each, and the
  // slots of 0 and 8 stay empty. The array never changes size, so the pointers handed out stay
  // valid.
  static std::array<std::optional<QCursor>, 15> made;
  std::optional<Picture> picture = pictureOf(kind);
  if (!picture) return &arrowCursor;
  if (!made[size_t(kind)]) made[size_t(kind)] = draw(*picture);
  return &*made[size_t(kind)];
}
