// image: grey or red-green-blue pictures of 8-bit or 16-bit samples, stored
// plane by plane, each plane row by row, in a rectangle of data units.
#include "figures/image_command.h"

#include <cstring>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "records/display_list.h"
#include "records/subplot_scales.h"

namespace {

// Integer samples get type 3 or 4 from their size, so 5 cannot collide with them; imageWorker
// relies on this when it compares the types of three planes.
constexpr int ImageLogical = 5;

// The samples of one image argument.
struct ImageSource {
  // One of the three pointers is used, and type tells which. The arguments stay on the stack until
  // writeSamples has read through it.
  const double* doubles = nullptr;
  const float* singles = nullptr;
  const void* integers = nullptr;
  int sampleBytes = 1;  // 2 for 16-bit integers
  int d = 0;
  int32_t dims[3] = {0, 0, 0};
  int count = 0;
  int type = 0;  // 0 double, 1 single, 2 + sampleBytes integer, 5 logical
};

int readImageSource(EngineContext* ctx, int position, ImageSource* s) {
  int32_t dims[8] = {0};
  double *re = nullptr, *im = nullptr;
  float *fre = nullptr, *fim = nullptr;
  void* data = nullptr;
  int size = 0;
  bool isUnsigned = false;
  // A logical array holds one byte per element, 0 or 1.
  if (isLogicalValue(ctx, position) &&
      getIntegerArray(ctx, position, &s->d, dims, &s->count, &size, &isUnsigned, &data) == 0) {
    s->integers = data, s->type = ImageLogical;
  } else if (getDoubleArray(ctx, position, &s->d, dims, &s->count, &re, &im) == 0) {
    s->doubles = re, s->type = 0;
  } else if (getSingleArray(ctx, position, &s->d, dims, &s->count, &fre, &fim) == 0) {
    s->singles = fre, s->type = 1;
  } else if (getIntegerArray(ctx, position, &s->d, dims, &s->count, &size, &isUnsigned, &data) ==
             0) {
    if (!isUnsigned || size > 2) return ErrorWrongTypeInternal;
    s->integers = data, s->sampleBytes = size, s->type = 2 + size;
  } else {
    return ErrorWrongTypeInternal;
  }
  if (s->d > 3) return ErrorBadSize;
  // Missing dimensions count as 1, so a plain matrix has dims[2] equal to 1 and is read as a
  // single plane.
  for (int k = 0; k < 3; k++) s->dims[k] = k < s->d ? dims[k] : 1;
  return 0;
}

// A floating sample v becomes the low 8 bits of trunc(255.9 v), so that 0 to
// 1 spans 0 to 255.
inline uint8_t floatingSample(double v) {
  // 1 gives 255 and 0.5 gives 127. Values outside 0 to 1 wrap instead of being limited: 1.01
  // becomes 258 and is stored as 2.
  return uint8_t(uint32_t(truncateToInt32(255.9 * v)) & 0xFF);
}

// Writes count samples of a source from sample `from` on, as stored: floating
// values as above, true as 255, integers copied. One loop per type.
void writeSamples(const ImageSource& s, int64_t from, int64_t count, uint8_t* out) {
  switch (s.type) {
    case 0:
      for (int64_t i = 0; i < count; i++) out[i] = floatingSample(s.doubles[from + i]);
      return;
    case 1:
      for (int64_t i = 0; i < count; i++) out[i] = floatingSample(double(s.singles[from + i]));
      return;
    case ImageLogical: {
      const uint8_t* b = static_cast<const uint8_t*>(s.integers) + from;
      for (int64_t i = 0; i < count; i++) out[i] = b[i] != 0 ? 255 : 0;
      return;
    }
    default:
      // The start is counted in samples, so it is scaled to bytes for the 16-bit type.
      std::memcpy(out, static_cast<const uint8_t*>(s.integers) + from * s.sampleBytes,
                  size_t(count * s.sampleBytes));
      return;
  }
}

// The first letter of the options text: e sets 2, 1 or 3 goes to bits 2, 3.
int readImageOptions(EngineContext* ctx, int position, int* flags) {
  const uint8_t* units = nullptr;
  int count = 0;
  if (getCharArrayUnits(ctx, position, &units, &count) != 0) return ErrorBadArgument;
  if (count == 0) return 0;
  uint16_t c;
  std::memcpy(&c, units, 2);
  if (c == 'e') *flags |= 2;
  // The digit is shifted as a number: 1 adds 4 and 3 adds 12.
  if (c == '1' || c == '3') *flags |= (c - '0') << 2;
  return 0;
}

}  // namespace

int imageWorker(EngineContext* ctx, int nargin, PlotTarget* target) {
  int n = nargin;
  double id = -1;
  int st = takeNamedPlotId(ctx, &n, &id);
  if (st != 0) return st;
  int flags = 0;
  // A text just below the top means that the top value is the id. Popping the id first brings the
  // text to the top, where the next step looks for it.
  if (n >= 3 && isCharValue(ctx, 1)) {
    if (!isPlainMatrix(ctx, 0) || popRealScalar(ctx, &id) != 0) return ErrorBadArgument;
    n--;
  }
  if (n >= 1 && isCharValue(ctx, 0)) {
    st = readImageOptions(ctx, 0, &flags);
    if (st != 0) return st;
    popValues(ctx, 1);
    n--;
  }
  // After id and options only sources and the rectangle are left, so the count decides: 1 or 3 are
  // sources alone, 2 or 4 have the rectangle on top.
  bool hasRect = n == 2 || n == 4;
  int planes = hasRect ? n - 1 : n;
  if (planes != 1 && planes != 3) return ErrorBadArgument;
  double rect[4] = {0, 0, 0, 0};
  if (hasRect) {
    PlotMatrix r;
    st = getPlotMatrix(ctx, 0, &r);
    if (st != 0) return st;
    if (int64_t(r.rows) * r.columns != 4) return ErrorBadSize;
    std::memcpy(rect, r.re, sizeof rect);
  }
  int above = hasRect ? 1 : 0;
  ImageSource src[3];
  for (int p = 0; p < planes; p++) {
    // The first plane lies deepest: with three planes and a rectangle, p = 0 is at position 3 and
    // p = 2 at position 1.
    st = readImageSource(ctx, above + planes - 1 - p, &src[p]);
    if (st != 0) return st;
  }
  const ImageSource& first = src[0];
  // A single source is a matrix or an array with three planes. Three separate sources must be
  // matrices of equal size and type, because one record has one sample size.
  if (planes == 1 && !(first.d <= 2 || first.dims[2] == 3)) return ErrorBadSize;
  for (int p = 1; p < planes; p++) {
    if (src[p].dims[0] != first.dims[0] || src[p].dims[1] != first.dims[1] || src[p].d > 2)
      return ErrorIncompatibleSize;
    if (src[p].type != first.type) return ErrorWrongTypeInternal;
  }
  if (planes == 3 && first.d > 2) return ErrorBadSize;
  int rows = first.dims[0], columns = first.dims[1];
  int colourPlanes = planes == 3 || first.dims[2] == 3 ? 3 : 1;
  if (colourPlanes == 3) flags |= 1;
  if (!hasRect) rect[1] = columns, rect[3] = rows;
  int64_t samples = int64_t(colourPlanes) * rows * columns;
  int64_t bytes = samples * first.sampleBytes;
  // Samples are padded to whole 8-byte cells behind 7 fixed cells: 100 grey bytes take 13 cells,
  // so length is 20.
  int32_t length = int32_t((bytes + 7) / 8 + 7);
  st = reservePlotRecords(target, DisplayHeaderCells + int64_t(length));
  if (st != 0) return st;
  int32_t at = *target->fill;
  writeDisplayRecordHeader(target->list, at,
                           first.sampleBytes == 2 ? DisplayItemKindImage16 : DisplayItemKindImage8,
                           id, 0, length);
  double* c = target->list + at + DisplayCellPayload;
  c[0] = flags, c[1] = rows, c[2] = columns;
  // The rectangle argument is x0, x1, y0, y1; the record holds the corner x0, y0 followed by width
  // and height.
  c[3] = rect[0], c[4] = rect[2], c[5] = rect[1] - rect[0], c[6] = rect[3] - rect[2];
  uint8_t* out = reinterpret_cast<uint8_t*>(c + 7);
  // The last cell may be partly unused; clearing first leaves zeros in the padding.
  std::memset(out, 0, size_t(length - 7) * 8);
  int64_t plane = int64_t(rows) * columns;
  if (planes == 3) {
    for (int p = 0; p < 3; p++) writeSamples(src[p], 0, plane, out + p * plane * first.sampleBytes);
  } else {
    writeSamples(first, 0, samples, out);
  }
  *target->fill = at + DisplayHeaderCells + length;
  double x[2] = {rect[0], rect[1]}, y[2] = {rect[2], rect[3]};
  extendSubplotLimits(target->subplot, x, y, nullptr, 2);
  popValues(ctx, n);
  return 0;
}
