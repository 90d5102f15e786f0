// A 3-D point dragged under a constraint: on the plane through it spanned
// by two directions, or on the sphere around a centre through it. The
// touched point is the event's (x0, y0, z0); the result goes to (x1, y1,
// z1) with the two parameters in q and q2 (bits 0x3a4).
#pragma once

#include "kernel/event_record.h"
#include "records/subplot_record.h"

// x, y: the pointer in pixels; u, v, centre: three data values each.
void dragPointOnPlane(const SubplotRecord* subplot, double x, double y, const double* u,
                      const double* v, EventRecord* event);
void dragPointOnSphere(const SubplotRecord* subplot, double x, double y, const double* centre,
                       EventRecord* event);

// (s, t) of the 3 x 3 system whose rows are (u[i], v[i], n[i]) with right
// side rhs[i] (the third unknown is the depth along n).
void solvePlaneParameters(const double* u, const double* v, const double* n, const double* rhs,
                          double* s, double* t);

// The point A + t B of the ray from A (relative to the sphere's centre) in
// direction B where it meets the sphere of radius r (the nearer meeting
// ahead of A, else the one behind), or its closest approach to the centre
// when it misses (t = -b / 2a). True when the ray meets the sphere.
bool intersectRaySphere(const double* a, const double* b, double r, double* point);
