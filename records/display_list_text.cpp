/*
 * Turns a display list into text, one line to a record. appendDisplayListText finds the record's
 * bounds, sets up a RecordWriter over it and prints the header; writePayload then picks the layout
 * by kind and calls the writer's token methods, which share the cursor c and move it past what
 * they print. A layout that meets an unusable count stops early, and the cells it left are printed
 * as plain numbers, so a damaged payload still shows in the output.
 */
#include "records/display_list_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "records/display_list.h"
#include "records/plot_style.h"

namespace {

// Writes the tokens of one record; `c` walks the payload, `end` is the cell
// after it.
struct RecordWriter {
  // Start of the record; c and end are cell offsets from here, so offset 4 is the first payload
  // cell.
  const double* r;
  int32_t c;
  int32_t end;
  std::string* out;
  bool started = false;

  int32_t left() const { return end - c; }
  void space() {
    if (started) out->push_back(' ');
    started = true;
  }

  void number(double v) {
    space();
    if (std::isnan(v)) {
      out->append("NaN");
    } else if (std::isinf(v)) {
      out->append(v < 0 ? "-Inf" : "Inf");
    } else {
      // The shortest form of a double needs at most 24 characters, so to_chars cannot run out of
      // room.
      char buffer[32];
      auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
      out->append(buffer, result.ptr);
    }
  }
  // Stops at the record's end, so callers may ask for a fixed number of cells even when the
  // payload is shorter.
  void numbers(int32_t count) {
    for (int32_t k = 0; k < count && c < end; k++) number(r[c++]);
  }
  void hex(uint64_t v, int digits) {
    static const char digitsText[] = "0123456789ABCDEF";
    for (int d = digits - 1; d >= 0; d--) out->push_back(digitsText[(v >> (4 * d)) & 15]);
  }
  void word() {
    if (c >= end) return;
    space();
    out->append("0x");
    hex(uint32_t(readDisplayCellInt32(r + c++)), 8);
  }
  void raw(int32_t count) {
    for (int32_t k = 0; k < count && c < end; k++) {
      uint8_t bytes[8];
      std::memcpy(bytes, r + c++, 8);
      space();
      out->push_back('x');
      for (uint8_t b : bytes) hex(b, 2);
    }
  }
  void character(char ch) {
    // Commas separate the fields of a style token and a brace closes it, so these characters,
    // blanks, quotes and backslashes are written as escapes; a comma becomes \x2C.
    unsigned char u = static_cast<unsigned char>(ch);
    if (u == 0) {
      out->append("none");
    } else if (u > ' ' && u < 127 && ch != ',' && ch != '{' && ch != '}' && ch != '"' &&
               ch != '\\') {
      out->push_back(ch);
    } else {
      out->append("\\x");
      hex(u, 2);
    }
  }
  void textBytes(const char* bytes, int32_t count) {
    space();
    out->push_back('"');
    for (int32_t k = 0; k < count; k++) {
      unsigned char u = static_cast<unsigned char>(bytes[k]);
      if (u == '"' || u == '\\') {
        out->push_back('\\');
        out->push_back(char(u));
      } else if (u >= ' ' && u < 127) {
        out->push_back(char(u));
      } else {
        out->append("\\x");
        hex(u, 2);
      }
    }
    out->push_back('"');
  }
  // count bytes of text from the current cell; false (nothing written) when
  // they do not fit in the record.
  bool text(int32_t count) {
    // Checked as a whole: 10 bytes need 2 cells, and with one left nothing is printed and c stays
    // put.
    if (count < 0 || textCells(count) > left()) return false;
    std::string bytes(size_t(count), '\0');
    readDisplayText(r + c, count, bytes.data());
    textBytes(bytes.data(), count);
    c += textCells(count);
    return true;
  }
  // A count cell followed by its text.
  void countedText() {
    if (c >= end) return;
    double n = r[c];
    number(n);
    c++;
    // NaN, negative and fractional counts fail here, as does one above 8 bytes for each cell left.
    // The count itself is already printed; the cells after it are left to the caller.
    if (n >= 0 && n == std::floor(n) && n <= double(left()) * 8) text(int32_t(n));
  }
  void style(bool shortForm) {
    int32_t cells = shortForm ? DisplayStyleShortCells : DisplayStyleFullCells;
    if (left() < cells) return;
    PlotStyle s;
    // Style cells are numbered from a record's start, with the line width at 4, so the pointer
    // steps back by 4 to make cell 4 fall on c. That lets a legend hold several blocks: its first
    // is at c = 6 and is unpacked from r + 2.
    unpackPlotStyle(r + c - DisplayStyleCellLineWidth, 0, shortForm, nullptr, &s);
    // Colours print as stored, whatever the default-colour flag says.
    s.lineColor = uint32_t(readDisplayCellInt32(r + c + 2));
    s.fillColor = uint32_t(readDisplayCellInt32(r + c + 3));
    space();
    out->append("{lw=");
    out->append(std::to_string(s.lineWidth));
    out->append(",ls=");
    character(s.lineStyle);
    out->append(",flags=0x");
    hex(s.flags, 2);
    out->append(",color=0x");
    hex(s.lineColor, 8);
    out->append(",fill=0x");
    hex(s.fillColor, 8);
    if (!shortForm) {
      out->append(",ms=");
      out->append(std::to_string(s.markerSize));
      out->append(",marker=");
      character(s.marker);
      out->append(",edge=0x");
      hex(uint32_t(readDisplayCellInt32(r + c + 6)), 8);
      out->append(",face=0x");
      hex(uint32_t(readDisplayCellInt32(r + c + 7)), 8);
    }
    out->push_back('}');
    c += cells;
  }
  // The cell as a count no larger than `limit`, or -1.
  int32_t count(int32_t at, int64_t limit) const {
    // Only peeks: c does not move, so a count can be checked before numbers() prints it.
    if (at >= end) return -1;
    double n = r[at];
    return n >= 0 && n == std::floor(n) && n <= double(limit) ? int32_t(n) : -1;
  }
};

bool hasFullStyle(int32_t kind) {
  return kind == DisplayItemKindPlot || kind == DisplayItemKindCurve ||
         kind == DisplayItemKindArea || kind == DisplayItemKindPlot3 ||
         kind == DisplayItemKindPolygon3;
}

bool hasShortStyle(int32_t kind) {
  return kind == DisplayItemKindLine || kind == DisplayItemKindCircle ||
         kind == DisplayItemKindBar || kind == DisplayItemKindPcolor ||
         kind == DisplayItemKindLine3 || kind == DisplayItemKindRlocus ||
         (kind >= DisplayItemKindGridFirst && kind <= DisplayItemKindGridLast);
}

// Faces: flags, p, V, the vertices, colour data, z range, F, then the int32
// vertex numbers packed two to a cell.
void writeFaces(RecordWriter* w) {
  int32_t flags = w->count(w->c, INT32_MAX);
  int32_t p = w->count(w->c + 1, INT32_MAX);
  int32_t v = w->count(w->c + 2, w->left());
  w->numbers(3);
  if (flags < 0 || p < 0 || v < 0) return;
  // Flag 0x10 leaves out the colour cells and adds two for the range, 0x80 gives one colour entry,
  // otherwise there is one for each vertex; 0x40 makes an entry three cells. With V = 4, flags
  // 0x40 give 12 + 12 = 24 cells and flags 0x10 give 12 + 0 + 2 = 14.
  int64_t colours = (flags & 0x10) ? 0 : (flags & 0x80) ? 1 : v;
  if (flags & 0x40) colours *= 3;
  int64_t values = 3 * int64_t(v) + colours + ((flags & 0x10) ? 2 : 0);
  if (values > w->left()) return;
  w->numbers(int32_t(values));
  int32_t faces = w->count(w->c, INT32_MAX);
  w->numbers(1);
  if (faces < 0) return;
  while (w->c < w->end) {
    int32_t pair[2];
    std::memcpy(pair, w->r + w->c++, 8);
    w->space();
    w->out->append(std::to_string(pair[0]));
    w->out->push_back(',');
    w->out->append(std::to_string(pair[1]));
  }
}

void writePayload(RecordWriter* w, int32_t kind) {
  if (hasFullStyle(kind) || hasShortStyle(kind)) {
    w->style(hasShortStyle(kind));
    if (kind == DisplayItemKindPolygon3) writeFaces(w);
    return;
  }
  switch (kind) {
    case DisplayItemKindImage8:
    case DisplayItemKindImage16:
      w->numbers(7);
      // Printed as bytes, which keeps bit patterns that a number would lose, such as the payload
      // of a NaN.
      w->raw(w->left());
      return;
    case DisplayItemKindText:
      w->countedText();
      return;
    case DisplayItemKindTextAt:
    case DisplayItemKindTextAt3:
      w->numbers(4);
      w->countedText();
      return;
    case DisplayItemKindMathAt:
    case DisplayItemKindMathAt3:
      w->numbers(5);
      w->word();
      w->numbers(1);
      w->countedText();
      return;
    case DisplayItemKindLegend: {
      // A style block takes 8 cells, so the cells left divided by 8 bound the loop below.
      int32_t lines = w->count(w->c, w->left() / DisplayStyleFullCells);
      int32_t bytes = w->count(w->c + 1, int64_t(w->left()) * 8);
      w->numbers(2);
      if (lines < 0 || bytes < 0) return;
      for (int32_t k = 0; k < lines; k++) w->style(false);
      w->text(bytes);
      return;
    }
    case DisplayItemKindTabs: {
      int32_t q = w->count(w->c, w->left());
      w->numbers(1);
      if (q < 0) return;
      w->raw(q);
      w->countedText();
      return;
    }
    case DisplayItemKindFontSet: {
      w->numbers(2);
      w->word();
      int32_t cells = w->left();
      std::string name(size_t(cells) * 8, '\0');
      readDisplayText(w->r + w->c, cells * 8, name.data());
      // The name has no count: it runs to the record's end, and the zero bytes that pad it are cut
      // off here.
      size_t nul = name.find('\0');
      if (nul != std::string::npos) name.resize(nul);
      if (cells > 0) w->textBytes(name.data(), int32_t(name.size()));
      w->c = w->end;
      return;
    }
    case DisplayItemKindSlider:
    case DisplayItemKindSliderL: {
      w->numbers(7);
      int32_t s = w->count(w->c, w->left());
      w->numbers(1);
      if (s < 0) return;
      w->numbers(s);
      for (int32_t k = 0; k < s; k++) w->word();
      w->countedText();
      return;
    }
    case DisplayItemKindButton:
    case DisplayItemKindCheckButton:
    case DisplayItemKindRadioButton:
      w->numbers(4);
      w->word();
      w->countedText();
      return;
    case DisplayItemKindPopupMenu: {
      // Both byte counts are read before numbers(9) moves c past them. Label and entries are
      // packed as one text, so their sum is its length.
      int32_t label = w->count(w->c + 3, INT32_MAX);
      int32_t entries = w->count(w->c + 4, INT32_MAX);
      w->numbers(9);
      w->word();
      if (label >= 0 && entries >= 0) w->text(label + entries);
      return;
    }
    case DisplayItemKindTextField: {
      w->numbers(6);
      w->word();
      int32_t size = w->count(w->c, int64_t(w->left()) * 8);
      w->numbers(1);
      if (size >= 0) w->text(size);
      return;
    }
    default:
      return;
  }
}

}  // namespace

void appendDisplayListText(const double* list, int32_t fill, std::string* out) {
  int32_t at = 0;
  while (at < fill) {
    // Also -1 when fewer than 4 cells remain, so a cut-off header takes the damaged path. A valid
    // result is at least at + 4, so the loop ends.
    int32_t next = nextDisplayRecord(list, fill, at);
    RecordWriter w{list + at, 0, 0, out};
    if (next < 0) {
      // A damaged tail prints cell by cell.
      w.end = fill - at;
      w.numbers(w.end);
      out->push_back('\n');
      return;
    }
    w.end = next - at;
    w.numbers(DisplayHeaderCells);
    writePayload(&w, getDisplayRecordKind(list, at));
    // Prints what writePayload did not take: the coordinates after a style, the payload of kinds
    // without a layout, and what follows a bad count.
    w.numbers(w.left());
    out->push_back('\n');
    at = next;
  }
}
