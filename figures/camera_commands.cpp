/*
 * Carries out the camera commands on the subplot record of the plot target. Arguments are read by
 * position, 0 being the last one given, and are popped only after their checks pass. The position,
 * target and up-vector commands share one worker, told apart by a pointer to the field and its
 * automatic bit. Vectors cross between data units and the normalised units of the record on the
 * way in and out, so the aspect ratios must be current before any conversion. The relative moves
 * hand radians or a factor to the camera routines and answer nothing.
 */
#include "figures/camera_commands.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/core/args.h"
#include "engine/core/option_report.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "figures/setting_output.h"
#include "records/subplot_view.h"

namespace {

constexpr double radiansPerDegree = std::numbers::pi / 180;

// Exact, case-sensitive match: the length must agree too, so a prefix such as "persp" is no match
// for "perspective". The buffer has room for the longest word compared here, "orthographic" with
// 12 bytes.
bool textIs(EngineContext* ctx, int position, const char* word) {
  char text[16];
  int length = 0;
  return getByteString(ctx, position, text, sizeof text, &length) == 0 &&
         length == int(std::strlen(word)) && std::memcmp(text, word, size_t(length)) == 0;
}

// Three finite numbers from the argument at `position` (21 for another
// count, 103 for a value that is not finite).
int getCameraVector(EngineContext* ctx, int position, double* v) {
  int count = 0;
  int st = getSettingValues(ctx, position, 3, v, &count);
  if (st == 0 && count != 3) st = ErrorBadSize;
  for (int i = 0; st == 0 && i < 3; i++)
    if (!std::isfinite(v[i])) st = ErrorArgOutOfRange;
  return st;
}

// The camera keeps its vectors in normalised data (each coordinate divided
// by its aspect ratio); the commands speak data units.
void toNormalised(const SubplotRecord* s, const double* data, double* normalised) {
  // With an aspect ratio of 4 and its inverse 0.25, the data coordinate 8 is stored as 2, and
  // toData turns the 2 back into 8.
  for (int i = 0; i < 3; i++) normalised[i] = data[i] * s->inverseAspect[i];
}
void toData(const SubplotRecord* s, const double* normalised, double* data) {
  for (int i = 0; i < 3; i++) data[i] = normalised[i] * s->aspect[i];
}

bool sameVector(const double* a, const double* b) {
  // Exact comparison without a tolerance, so vectors that are merely close count as different.
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Whether the camera can look with this field: a perspective camera needs a
// position apart from its target, an orthographic one a direction, and the
// up vector a length.
bool usableCameraField(const SubplotRecord* s, const double* field, const double* v) {
  static const double zero[3] = {0, 0, 0};
  // The field is recognised by its address, so `field` must point into `s` itself; a pointer to a
  // copy would match none of these tests.
  if (field == s->cameraUp) return !sameVector(v, zero);
  if (s->orthographic) return field == s->cameraTarget || !sameVector(v, zero);
  // Position and target are each held against the other as stored, so moving both far away takes
  // two commands, and neither may land exactly on the other in between.
  return !sameVector(v, field == s->cameraPosition ? s->cameraTarget : s->cameraPosition);
}

// Position, target or up vector and their automatic bits.
int cameraVectorWorker(EngineContext* ctx, int nargin, int nargout, SubplotRecord* s, double* field,
                       int32_t autoBit) {
  // Aspect ratios and automatic fields as the limits now make them.
  computeSubplotViewMatrix(s);
  if (nargin > 0) {
    if (isCharValue(ctx, 0)) {
      if (textIs(ctx, 0, "auto")) {
        // Only the bit changes here; the update below is what acts on it.
        s->cameraFlags |= autoBit;
      } else if (textIs(ctx, 0, "manual")) {
        // The vector keeps the value it had after the recomputation above, so 'manual' freezes the
        // camera where it currently stands.
        s->cameraFlags &= ~autoBit;
      } else {
        return reportUnknownOptionArgument(ctx, 0,
                                           "the words are 'auto' and 'manual' (or give a vector)");
      }
    } else {
      double v[3], n[3];
      int st = getCameraVector(ctx, 0, v);
      if (st != 0) return st;
      toNormalised(s, v, n);
      // Tested in normalised units, the units of the stored fields it is compared with, and before
      // the copy, so a refused vector changes neither the field nor its bit.
      if (!usableCameraField(s, field, n)) return ErrorArgOutOfRange;
      std::memcpy(field, n, sizeof n);
      // A vector given by hand must leave automatic mode, or the next recomputation could replace
      // it.
      s->cameraFlags &= ~autoBit;
    }
    popValues(ctx, 1);
    update3dViewTransform(s);
  }
  double data[3];
  // Read back after any change, so a query and a setting answer from the same stored field.
  toData(s, field, data);
  return pushSettingValue(ctx, nargin, nargout, data, 3, 1);
}

// An angle in degrees as radians; 103 when it is not finite.
int getDegrees(EngineContext* ctx, int position, double* radians) {
  double degrees = 0;
  if (getRealScalar(ctx, position, &degrees) != 0) return ErrorWrongType;
  if (!std::isfinite(degrees)) return ErrorArgOutOfRange;
  *radians = degrees * radiansPerDegree;
  return 0;
}

}  // namespace

int camposWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target) {
  SubplotRecord* s = target->subplot;
  return cameraVectorWorker(ctx, nargin, nargout, s, s->cameraPosition, CameraAutoPosition);
}

int camtargetWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target) {
  SubplotRecord* s = target->subplot;
  return cameraVectorWorker(ctx, nargin, nargout, s, s->cameraTarget, CameraAutoTarget);
}

int camupWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target) {
  SubplotRecord* s = target->subplot;
  return cameraVectorWorker(ctx, nargin, nargout, s, s->cameraUp, CameraAutoUp);
}

int camdollyWorker(EngineContext* ctx, int nargin, int, PlotTarget* target) {
  double v[3], n[3];
  int st = getCameraVector(ctx, 0, v);
  if (st != 0) return st;
  popValues(ctx, nargin);
  // The conversion multiplies by the inverse aspect ratios, so they have to be brought up to date
  // first.
  computeSubplotViewMatrix(target->subplot);
  toNormalised(target->subplot, v, n);
  dollyCamera(target->subplot, n, false);
  return 0;
}

int campanWorker(EngineContext* ctx, int nargin, int, PlotTarget* target) {
  double a = 0, b = 0;
  int st = checkArgumentSignature(ctx, nargin, "rr");
  // Positions count back from the last argument: with two arguments the first is at 1 and the
  // second at 0.
  if (st == 0) st = getDegrees(ctx, 1, &a);
  if (st == 0) st = getDegrees(ctx, 0, &b);
  if (st != 0) return st;
  popValues(ctx, nargin);
  panCamera(target->subplot, a, b);
  return 0;
}

int camorbitWorker(EngineContext* ctx, int nargin, int, PlotTarget* target) {
  double a = 0, b = 0;
  int st = checkArgumentSignature(ctx, nargin, "r[r");
  // The first argument is at 0 when it stands alone and at 1 when a second follows; without a
  // second, `b` stays 0.
  if (st == 0) st = getDegrees(ctx, nargin - 1, &a);
  if (st == 0 && nargin == 2) st = getDegrees(ctx, 0, &b);
  if (st != 0) return st;
  popValues(ctx, nargin);
  orbitCamera(target->subplot, a, b);
  return 0;
}

int camrollWorker(EngineContext* ctx, int nargin, int, PlotTarget* target) {
  double a = 0;
  int st = checkArgumentSignature(ctx, nargin, "r");
  if (st == 0) st = getDegrees(ctx, 0, &a);
  if (st != 0) return st;
  popValues(ctx, nargin);
  rollCamera(target->subplot, a);
  return 0;
}

int camzoomWorker(EngineContext* ctx, int nargin, int, PlotTarget* target) {
  double factor = 0;
  int st = checkArgumentSignature(ctx, nargin, "r");
  if (st == 0 && getRealScalar(ctx, 0, &factor) != 0) st = ErrorWrongType;
  // A factor that is not positive would turn or collapse the view.
  if (st == 0 && !(factor > 0 && factor < INFINITY)) st = ErrorArgOutOfRange;
  if (st != 0) return st;
  popValues(ctx, nargin);
  zoomCamera(target->subplot, factor);
  return 0;
}

int camvaWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target) {
  SubplotRecord* s = target->subplot;
  if (nargin > 0) {
    double angle = 0;
    if (getRealScalar(ctx, 0, &angle) != 0) return ErrorWrongType;
    // A view of 180 degrees or more has no perspective.
    if (!(angle < 180) || !std::isfinite(angle)) return ErrorArgOutOfRange;
    popValues(ctx, 1);
    setViewAngleDegrees(s, angle);
  }
  double angle = getViewAngleDegrees(s);
  return pushSettingValue(ctx, nargin, nargout, &angle, 1, 1);
}

int camprojWorker(EngineContext* ctx, int nargin, int nargout, PlotTarget* target) {
  SubplotRecord* s = target->subplot;
  if (nargin > 0) {
    if (!isCharValue(ctx, 0)) return ErrorWrongType;
    // Only the full word or its single letter is accepted, and a text that is neither is reported
    // before anything is popped or changed.
    bool orthographic = textIs(ctx, 0, "o") || textIs(ctx, 0, "orthographic");
    bool perspective = textIs(ctx, 0, "p") || textIs(ctx, 0, "perspective");
    if (!orthographic && !perspective)
      return reportUnknownOptionArgument(
          ctx, 0, "camproj takes 'perspective' ('p') or 'orthographic' ('o')");
    popValues(ctx, 1);
    setSubplotProjection(s, orthographic);
  }
  if (!wantsSettingValue(nargin, nargout)) return nargout < 0 ? pushVoidValue(ctx) : 0;
  return pushByteString(ctx, -1, isSubplotPerspective(s) ? "perspective" : "orthographic");
}
