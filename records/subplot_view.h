// The 3-D view of a subplot: camera, data aspect, view matrix and pixel scale,
// projection of points and the camera moves. Target and position are kept in
// normalised data (each coordinate divided by its aspect ratio).
#pragma once

#include <cstdint>

#include "records/subplot_record.h"

void update3dViewTransform(SubplotRecord* subplot);
// The camera and view matrix alone (steps that leave the pixel mapping as it
// is); the record's reset and clear use it.
void computeSubplotViewMatrix(SubplotRecord* subplot);
double roundAspectRatio(double ratio);
void setSubplotDataAspect(SubplotRecord* subplot, const double* ratios);
bool getSubplotDataAspect(const SubplotRecord* subplot, double* ratios);

void projectToPixels3d(const SubplotRecord* subplot, const double* x, const double* y,
                       const double* z, int32_t count, double* xOut, double* yOut,
                       double* depthOut);
void projectVectors3d(const SubplotRecord* subplot, const double* x, const double* y,
                      const double* z, int32_t count, double* xOut, double* yOut);

void getSubplotViewFlags(const SubplotRecord* subplot, uint8_t* autoTarget, uint8_t* autoPosition,
                         uint8_t* autoUp, uint8_t* perspective);
void setAutoCameraTarget(SubplotRecord* subplot, bool on);
void setAutoCameraPosition(SubplotRecord* subplot, bool on);
void setAutoCameraUp(SubplotRecord* subplot, bool on);
// Nothing in the runtime calls it; its test keeps it working.
void setCameraUpVector(SubplotRecord* subplot, const double* up);
bool isSubplotPerspective(const SubplotRecord* subplot);
void setSubplotProjection(SubplotRecord* subplot, bool orthographic);
double getCameraDistance(const SubplotRecord* subplot);
double getViewAngleDegrees(const SubplotRecord* subplot);
void setViewAngleDegrees(SubplotRecord* subplot, double angle);

void zoomCamera(SubplotRecord* subplot, double factor);
void dollyCamera(SubplotRecord* subplot, const double* delta, bool keepTarget);
void dollyCameraByMouse(SubplotRecord* subplot, double a, double b, double c, bool keepTarget);
void panCamera(SubplotRecord* subplot, double angle1, double angle2);
void orbitCamera(SubplotRecord* subplot, double angle1, double angle2);
void rollCamera(SubplotRecord* subplot, double angle);
void rotationAboutAxis(const double* axis, double angle, double* matrix);
void applyRotation(const double* matrix, const double* in, double* out);
