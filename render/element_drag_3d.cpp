#include "render/element_drag_3d.h"

#include <cmath>

#include "numerics/linalg/elimination.h"

namespace {

// The view transform of a 3-D subplot: a point p in data units is at
// M (k p) + T in view space (k the per-axis data factors, M the rotation
// rows of the view matrix, T its translation), and the pointer's view-plane
// coordinates are ((X - ox) / kx, (Y - oy) / ky).
struct View {
  const double* m;
  const double* k;
  double t[3];
  bool orthographic;
};

View viewOf(const SubplotRecord* s) {
  const double* m = s->viewMatrix;
  return {m, s->inverseAspect, {m[3], m[7], m[11]}, s->orthographic != 0};
}

// M (k p), plus T when `point`.
void toView(const View& w, const double* p, bool point, double* out) {
  for (int i = 0; i < 3; i++) {
    const double* row = w.m + 4 * i;
    out[i] = row[0] * w.k[0] * p[0] + row[1] * w.k[1] * p[1] + row[2] * w.k[2] * p[2] +
             (point ? w.t[i] : 0);
  }
}

// The data point at view position q: M^T (q - T) divided by k.
void fromView(const View& w, const double* q, double* out) {
  double d[3] = {q[0] - w.t[0], q[1] - w.t[1], q[2] - w.t[2]};
  for (int j = 0; j < 3; j++)
    out[j] = (w.m[j] * d[0] + w.m[4 + j] * d[1] + w.m[8 + j] * d[2]) / w.k[j];
}

void pointerOnViewPlane(const SubplotRecord* s, double x, double y, double* px, double* py) {
  *px = (x - s->xOffset) / s->xScale;
  *py = (y - s->yOffset) / s->yScale;
}

double dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void setResult(EventRecord* e, double x, double y, double z, double q, double q2) {
  e->x1 = x;
  e->y1 = y;
  e->z1 = z;
  e->q = q;
  e->q2 = q2;
  e->validBits |= EventHasX1 | EventHasY1 | EventHasZ1 | EventHasQ | EventHasQ2;
}

}  // namespace

void solvePlaneParameters(const double* u, const double* v, const double* n, const double* rhs,
                          double* s, double* t) {
  double a[9], b[3];
  int32_t perm[3];
  for (int i = 0; i < 3; i++) {
    a[3 * i] = u[i];
    a[3 * i + 1] = v[i];
    a[3 * i + 2] = n[i];
    b[i] = rhs[i];
  }
  solveRealLinearSystemByRows(a, b, 3, 1, perm, false);
  *s = b[0];
  *t = b[1];
}

void dragPointOnPlane(const SubplotRecord* s, double x, double y, const double* u, const double* v,
                      EventRecord* e) {
  View w = viewOf(s);
  double p0[3] = {e->x0, e->y0, e->z0}, p[3], du[3], dv[3], X, Y;
  toView(w, p0, true, p);
  toView(w, u, false, du);
  toView(w, v, false, dv);
  pointerOnViewPlane(s, x, y, &X, &Y);
  // Orthographic: the plane point whose view x, y are the pointer's, at any
  // depth. Perspective: the point on the ray from the eye, which sits at the
  // view origin and looks along -z.
  double n[3] = {0, 0, 1}, rhs[3] = {X - p[0], Y - p[1], -p[2]};
  if (!w.orthographic) {
    n[0] = X;
    n[1] = Y;
    n[2] = -1;
    rhs[0] = -p[0];
    rhs[1] = -p[1];
  }
  double q, q2;
  solvePlaneParameters(du, dv, n, rhs, &q, &q2);
  setResult(e, p0[0] + q * u[0] + q2 * v[0], p0[1] + q * u[1] + q2 * v[1],
            p0[2] + q * u[2] + q2 * v[2], q, q2);
}

bool intersectRaySphere(const double* a, const double* b, double r, double* point) {
  double qa = dot(b, b), qb = 2 * dot(a, b), qc = dot(a, a) - r * r;
  double disc = qb * qb - 4 * qa * qc;
  double t = 0;
  if (qa > 0) {
    if (disc >= 0) {
      t = (-qb - std::sqrt(disc)) / (2 * qa);
      if (t < 0) t = (-qb + std::sqrt(disc)) / (2 * qa);
    } else {
      t = -qb / (2 * qa);
    }
  }
  for (int i = 0; i < 3; i++) point[i] = a[i] + t * b[i];
  return disc >= 0;
}

void dragPointOnSphere(const SubplotRecord* s, double x, double y, const double* centre,
                       EventRecord* e) {
  View w = viewOf(s);
  double p0[3] = {e->x0, e->y0, e->z0};
  double r = std::sqrt((p0[0] - centre[0]) * (p0[0] - centre[0]) +
                       (p0[1] - centre[1]) * (p0[1] - centre[1]) +
                       (p0[2] - centre[2]) * (p0[2] - centre[2]));
  double X, Y;
  pointerOnViewPlane(s, x, y, &X, &Y);
  // The ray starts where no part of the sphere lies behind it, so the first
  // meeting is the surface that faces the viewer: at the eye in perspective,
  // in the plane of the centre across the view direction in orthographic
  // projection (which runs along the view axis, toward the viewer).
  double origin[3], direction[3];
  if (w.orthographic) {
    double c[3];
    toView(w, centre, true, c);
    double q[3] = {X, Y, c[2]};
    fromView(w, q, origin);
    for (int j = 0; j < 3; j++) direction[j] = w.m[8 + j] / w.k[j];
  } else {
    double q[3] = {X, Y, -1}, eye[3] = {0, 0, 0}, ahead[3];
    fromView(w, q, ahead);
    fromView(w, eye, origin);
    for (int j = 0; j < 3; j++) direction[j] = ahead[j] - origin[j];
  }
  double a[3] = {origin[0] - centre[0], origin[1] - centre[1], origin[2] - centre[2]}, d[3];
  intersectRaySphere(a, direction, r, d);
  double azimuth = std::atan2(d[1], d[0]);
  double elevation = std::atan2(d[2], std::sqrt(d[0] * d[0] + d[1] * d[1]));
  setResult(e, centre[0] + r * std::cos(elevation) * std::cos(azimuth),
            centre[1] + r * std::cos(elevation) * std::sin(azimuth),
            centre[2] + r * std::sin(elevation), azimuth, elevation);
}
