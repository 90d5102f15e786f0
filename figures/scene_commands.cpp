/*
 * Turns the arguments of three scene commands into display-list records. Each worker checks the
 * argument signature, reads and validates its values from the stack, where position 0 is the last
 * argument, then reserves room and writes through openRecord, which moves the target's shared fill
 * forward. The arguments are popped only on success, so a failing call writes no record and leaves
 * them to its caller.
 */
#include "figures/scene_commands.h"

#include <cmath>

#include "engine/core/args.h"
#include "engine/core/option_report.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "figures/setting_output.h"
#include "records/display_list.h"

namespace {

struct Values {
  const double* re = nullptr;
  int rows = 0;
  int columns = 0;
  int count() const { return rows * columns; }
};

int getValues(EngineContext* ctx, int position, Values* v) {
  double* im = nullptr;
  double* re = nullptr;
  if (getDoubleMatrix(ctx, position, &v->rows, &v->columns, &re, &im) != 0) return ErrorWrongType;
  v->re = re;
  return 0;
}

// A record of `length` payload cells at the fill; answers its payload.
double* openRecord(PlotTarget* t, int32_t kind, double id, double index, int32_t length) {
  // There is no capacity check here, so the caller has to reserve the header and payload cells
  // first.
  int32_t at = *t->fill;
  writeDisplayRecordHeader(t->list, at, kind, id, index, length);
  *t->fill = at + DisplayHeaderCells + length;
  return t->list + at + DisplayHeaderCells;
}

}  // namespace

int lightangleWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int st = checkArgumentSignature(ctx, nargin, "[RRR");
  if (st != 0) return st;
  Values azimuth, elevation, colours;
  st = getValues(ctx, nargin - 1, &azimuth);
  if (st == 0) st = getValues(ctx, nargin - 2, &elevation);
  // With two arguments position 0 is the elevation, and colours stays empty.
  if (st == 0 && nargin == 3) st = getValues(ctx, 0, &colours);
  if (st != 0) return st;
  int64_t n = azimuth.count();
  if (elevation.count() != n) return ErrorIncompatibleSize;
  if (colours.count() > 0) {
    if (colours.columns != 3) return ErrorBadSize;
    if (colours.rows > 1 && colours.rows != n) return ErrorIncompatibleSize;
    for (int i = 0; i < colours.count(); i++) {
      // The negated test also refuses NaN, which fails both comparisons.
      if (!(colours.re[i] >= 0 && colours.re[i] <= 1)) return ErrorArgOutOfRange;
    }
  }
  st = reservePlotRecords(target, DisplayHeaderCells + 6 * n);
  if (st != 0) return st;
  double* cell = openRecord(target, DisplayItemKindLightAngle, -1, -1, int32_t(6 * n));
  for (int64_t i = 0; i < n; i++) {
    // The angles are in radians; azimuth 0 and elevation 0 give the direction (1, 0, 0).
    double az = azimuth.re[i], el = elevation.re[i];
    *cell++ = std::cos(el) * std::cos(az);
    *cell++ = std::cos(el) * std::sin(az);
    *cell++ = std::sin(el);
    // A single colour row serves every light, otherwise light i has its own row at 3 * i; without
    // colours the light is white.
    const double* rgb = colours.rows == 0 ? nullptr : colours.re + (colours.rows == 1 ? 0 : 3 * i);
    for (int k = 0; k < 3; k++) *cell++ = rgb ? rgb[k] : 1;
  }
  popValues(ctx, nargin);
  return 0;
}

int materialWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int st = checkArgumentSignature(ctx, nargin, "R");
  if (st != 0) return st;
  // A short argument replaces only the leading defaults: [0.5 0.6] gives 0.5, 0.6, 1, 3, 1.
  double m[5] = {0, 0.8, 1, 3, 1};
  int count = 0;
  st = getSettingValues(ctx, 0, 5, m, &count);
  if (st == 0 && count == 0) st = ErrorBadSize;
  if (st == 0) st = reservePlotRecords(target, DisplayHeaderCells + 5);
  if (st != 0) return st;
  double* cell = openRecord(target, DisplayItemKindMaterial, -1, -1, 5);
  for (int i = 0; i < 5; i++) cell[i] = m[i];
  popValues(ctx, nargin);
  return 0;
}

namespace {

struct Sensor {
  char letter = 0;
  Values values;
};

int readSensor(EngineContext* ctx, int letterAt, Sensor* s) {
  // The first letter names the sensor.
  char text[64];
  int length = 0;
  const bool read = getByteString(ctx, letterAt, text, sizeof text, &length) == 0;
  // A failed read or an empty text gives letter 0, which ends in the same report as an unknown
  // letter.
  s->letter = read && length > 0 ? text[0] : 0;
  if (s->letter != 'p' && s->letter != 's')
    return reportUnknownOptionArgument(
        ctx, letterAt, "the sensors are 'p' (a point and a direction) and 's' (a point)");
  int st = getValues(ctx, letterAt - 1, &s->values);
  if (st != 0) return st;
  if (s->values.count() != (s->letter == 'p' ? 6 : 3)) return ErrorBadSize;
  return 0;
}

}  // namespace

int sensor3Worker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int st = checkArgumentSignature(ctx, nargin, nargin == 3 ? "Sai" : "SaSai");
  if (st != 0) return st;
  double id = -1;
  st = getRealScalar(ctx, 0, &id);
  if (st != 0) return st;
  int sensors = nargin == 3 ? 1 : 2;
  Sensor s[2];
  for (int k = 0; k < sensors; k++) {
    // With five arguments the letters sit at positions 4 and 2, their values at 3 and 1, and the
    // id at 0.
    st = readSensor(ctx, nargin - 1 - 2 * k, &s[k]);
    if (st != 0) return st;
  }
  // Both sensors are already checked and their room is reserved in one go, so a pair is not left
  // half recorded.
  int64_t cells = 0;
  for (int k = 0; k < sensors; k++) cells += DisplayHeaderCells + 2 + s[k].values.count();
  st = reservePlotRecords(target, cells);
  if (st != 0) return st;
  for (int k = 0; k < sensors; k++) {
    int32_t n = s[k].values.count();
    double* cell = openRecord(target, DisplayItemKindSensor3, id, 0, 2 + n);
    cell[0] = s[k].letter;
    // A lone sensor is marked 3, the sensors of a pair 1 and 2 in argument order.
    cell[1] = sensors == 1 ? 3 : k + 1;
    for (int i = 0; i < n; i++) cell[2 + i] = s[k].values.re[i];
  }
  popValues(ctx, nargin);
  return 0;
}
