// settabs and vertcontrols: the tab columns of the control stack and the
// choice of a vertical stack of sliders.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/core/args.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "figures/control_commands.h"
#include "records/display_list.h"

namespace {

// Letters of a column given by its width.
int64_t columnLetters(double v) { return v >= 1 ? int64_t(std::fmin(v, 1e12)) : 0; }

// The longest tab text: its byte count is stored as a cell count's eighth.
constexpr int64_t TabTextLimit = INT32_MAX / 16;

}  // namespace

// Takes either a text with tabs or a matrix of column widths, and stores both as tab text, so that
// the record has a single form.
int settabsWorker(EngineContext* ctx, int, PlotTarget* target) {
  const uint8_t* text = nullptr;
  int bytes = 0;
  PlotMatrix widths;
  int64_t columns = 0;
  int64_t total = 0;
  if (isCharValue(ctx, 0)) {
    uint8_t* converted = nullptr;
    int st = getHostCharsetString(ctx, 0, false, &converted, &bytes);
    if (st != 0) return st;
    text = converted;
    for (int i = 0; i < bytes; i++) columns += text[i] == '\t';
    // Text after the last tab is a column too: "aa\tbbb" and "aa\tbbb\t" both have two.
    if (bytes > 0 && text[bytes - 1] != '\t') columns++;
    total = bytes;
  } else {
    int st = getPlotMatrix(ctx, 0, &widths);
    if (st != 0) return st;
    columns = int64_t(widths.rows) * widths.columns;
    // Stops as soon as the limit is passed, so that many huge widths cannot overflow the sum.
    for (int64_t k = 0; k < columns && total <= TabTextLimit; k++)
      total += columnLetters(widths.re[k]) + 1;
    if (total > TabTextLimit) return ErrorObjTooLarge;
  }
  // The column count, one cell per column, the byte count, then the text.
  int32_t length = int32_t(1 + columns + 1 + textCells(int32_t(total)));
  int st = reservePlotRecords(target, DisplayHeaderCells + int64_t(length));
  if (st != 0) return st;
  int32_t at = *target->fill;
  writeDisplayRecordHeader(target->list, at, DisplayItemKindTabs, -1, -1, length);
  double* p = target->list + at + DisplayCellPayload;
  p[0] = double(columns);
  // The renderer writes the column positions here.
  std::memset(p + 1, 0, size_t(columns) * 8);
  p[1 + columns] = double(total);
  char* out = reinterpret_cast<char*>(p + 2 + columns);
  // Clears the unused bytes of the last text cell.
  std::memset(out, 0, size_t(textCells(int32_t(total))) * 8);
  // An empty text whose pointer is null takes the other branch, which then does nothing because
  // columns is 0.
  if (text != nullptr) {
    if (bytes > 0) std::memcpy(out, text, size_t(bytes));
  } else {
    // A width becomes that many letters and a tab: widths 3 and 0 give "xxx\t\t", 5 bytes, as
    // summed above. Fractions are cut off, and NaN or widths below 1 give no letters.
    for (int64_t k = 0; k < columns; k++) {
      int64_t letters = columnLetters(widths.re[k]);
      std::memset(out, 'x', size_t(letters));
      out[letters] = '\t';
      out += letters + 1;
    }
  }
  *target->fill = at + DisplayHeaderCells + length;
  // Popped last, once the argument's data has been copied into the record.
  popValues(ctx, 1);
  return 0;
}

// The flag is read before any room is reserved, and whatever status that read fails with is
// reported as a wrong type.
int vertcontrolsWorker(EngineContext* ctx, int, PlotTarget* target) {
  bool flag = false;
  if (getLogicalScalar(ctx, 0, &flag) != 0) return ErrorWrongType;
  int st = reservePlotRecords(target, DisplayHeaderCells + 1);
  if (st != 0) return st;
  int32_t at = *target->fill;
  writeDisplayRecordHeader(target->list, at, DisplayItemKindVertControls, -1, -1, 1);
  target->list[at + DisplayCellPayload] = flag ? 1 : 0;
  *target->fill = at + DisplayHeaderCells + 1;
  popValues(ctx, 1);
  return 0;
}
