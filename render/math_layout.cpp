// The box rules of the first pass: when an element closes its children are
// measured, so its box is computed from theirs and they move into place
// relative to it (y up).
#include <algorithm>

#include "render/math_tree.h"

namespace {

// Follows the sibling links and gives null past the last child. The box rules use the result
// unchecked, relying on the child counts that structureHolds has tested.
MathNode* child(MathNodeTable* t, const MathNode* node, int32_t index) {
  int32_t k = node->firstChild;
  for (int32_t i = 0; i < index && k >= 0; i++) k = t->nodes[k].nextSibling;
  return k >= 0 ? &t->nodes[k] : nullptr;
}

// The element being closed is still on top of the stack, so its parent is one below. Null for the
// root.
MathNode* parentOf(MathNodeTable* t) {
  return t->depth > 1 ? &t->nodes[t->stack[t->depth - 2]] : nullptr;
}

// Must pass before applyBoxRule, whose rules reach for a fixed number of children. Cells and rows
// are tested by their parent instead, so a cell outside a row fails; elements not listed here pass
// with any content.
bool structureHolds(MathNodeTable* t, const MathNode* node) {
  int32_t n = node->childCount;
  const MathNode* parent = parentOf(t);
  switch (node->element) {
    case MathMath:
    case MathSqrt:
      return n >= 1;
    case MathFrac:
    case MathRoot:
    case MathSub:
    case MathSup:
    case MathOver:
    case MathUnder:
      return n == 2;
    case MathSubSup:
    case MathUnderOver:
      return n == 3;
    case MathTd:
      return parent && parent->element == MathTr;
    case MathTr:
      return parent && parent->element == MathTable;
    case MathPi:
      return n == 0;
    default:
      return true;
  }
}

// The origin of the fraction is its bar. With M = 10 the gap is 2: a numerator from -2 to 7 moves
// up by 4 and rests at 2, and a denominator from -3 to 7 moves down by 9 to reach from -12 to -2.
// The narrower of the two is centred over the wider.
void layoutFraction(MathNodeTable* t, MathNode* node, double m) {
  MathBox& b = node->box;
  MathBox& n = child(t, node, 0)->box;
  MathBox& d = child(t, node, 1)->box;
  double g = 0.2 * m;
  b.top = g + (n.top - n.bottom);
  b.bottom = (d.bottom - d.top) - g;
  b.width = std::max(n.width, d.width);
  if (n.width <= d.width) {
    n.x += (d.width - n.width) / 2;
  } else {
    d.x += (n.width - d.width) / 2;
  }
  n.y += g - n.bottom;
  d.y -= g + d.top;
}

// Child 0 is the radicand and child 1 the index. The radicand moves right to make room for the
// hook that drawMathRadical draws, which starts half the radicand's height to its left.
void layoutRoot(MathNodeTable* t, MathNode* node, double m) {
  MathBox& r = node->box;
  MathBox& b = child(t, node, 0)->box;
  MathBox& i = child(t, node, 1)->box;
  double h = b.top - b.bottom;
  if (i.width < 0.3 * h) {
    b.x += 0.5 * h;
    i.x = b.x - 0.3 * h;  // the index sits inside the radical's hook
  } else {
    // A wide index pushes the radicand further out. With h = 10, an index 2 wide sits at x = 2
    // with the radicand at 5, while an index 4 wide starts at 0 and moves the radicand to 6.
    b.x += 0.2 * h + i.width;
    i.x = 0;
  }
  r.width = b.x + b.width;
  r.bottom = b.bottom;
  r.top = b.top + 0.2 * m;
  // Puts the bottom of the index level with the start of the hook, half the radicand's height
  // above its bottom.
  i.y = (0.5 * h + b.bottom) - i.bottom;
}

// With both scripts the subscript is child 1 and the superscript child 2. They share one x behind
// the base, so the wider one sets the width.
void layoutScripts(MathNodeTable* t, MathNode* node) {
  MathBox& r = node->box;
  MathBox& b = child(t, node, 0)->box;
  MathBox& s1 = child(t, node, 1)->box;
  MathBox* sub = node->element == MathSup ? nullptr : &s1;
  MathBox* sup = node->element == MathSup ? &s1 : nullptr;
  r.width = b.width;
  r.bottom = b.bottom;
  r.top = b.top;
  if (node->element == MathSubSup) {
    sup = &child(t, node, 2)->box;
    r.width += std::max(sup->width, s1.width);
  } else {
    r.width += s1.width;
  }
  if (sub) {
    sub->x += b.width;
    // Both sides are depths below the baseline. A subscript from -1 to 5 is 6 high: under a base
    // with bottom -2 it hangs from the baseline and reaches -6, but beside a base with bottom -10
    // it moves down to fill the space from -10 to -4.
    if (sub->bottom - sub->top <= r.bottom) {
      sub->y -= sub->top;  // its top on the baseline
    } else {
      sub->y += r.bottom - sub->bottom;  // its bottom level with the base's
    }
    r.bottom = std::min(r.bottom, sub->bottom - sub->top);
  }
  if (sup) {
    sup->x += b.width;
    // The superscript's baseline goes to the base's top, or higher where its descent would
    // otherwise fall below the base's baseline. With a top of 1 and a descent of 3 it goes to 3.
    sup->y = b.top + sup->bottom >= 0 ? b.top : -sup->bottom;
    r.top = sup->y + sup->top;
  }
}

// The width is that of the widest child and the others are centred in it. The scripts keep a gap
// of 0.1 M from the base.
void layoutUnderOver(MathNodeTable* t, MathNode* node, double m) {
  MathBox& r = node->box;
  MathNode* base = child(t, node, 0);
  MathBox& b = base->box;
  MathNode* under = node->element == MathOver ? nullptr : child(t, node, 1);
  MathNode* over = node->element == MathOver        ? child(t, node, 1)
                   : node->element == MathUnderOver ? child(t, node, 2)
                                                    : nullptr;
  double g = 0.1 * m, w = 0;
  for (int32_t k = node->firstChild; k >= 0; k = t->nodes[k].nextSibling)
    w = std::max(w, t->nodes[k].box.width);
  r.width = w;
  b.x += (w - b.width) / 2;
  for (MathNode* s : {under, over}) {
    if (!s || !(s->box.width < w)) continue;
    // A stretchy script grows to the base's width, not to the full one. With a base of 10, an
    // overscript of 14 and a stretchy underscript of 4, the underscript becomes 10 wide and is
    // centred with a shift of 2.
    if (s->horizontalStretch && s->box.width < b.width) s->box.width = b.width;
    s->box.x += (w - s->box.width) / 2;
  }
  r.bottom = b.bottom;
  r.top = b.top;
  if (under) {
    MathBox& u = under->box;
    r.bottom += (u.bottom - u.top) - g;
    u.y += (b.bottom - u.top) - g;
  }
  if (over) {
    MathBox& o = over->box;
    r.top = g + b.top + o.top - o.bottom;
    o.y += g + b.top - o.bottom;
  }
  // A stretchy base takes the full width, so its centring is undone first. This comes last because
  // the scripts above are measured against its width before stretching.
  if (base->horizontalStretch && b.width < w) {
    b.x -= (w - b.width) / 2;
    b.width = w;
  }
}

// The fences of mfenced are drawn in margins of 0.4 M.
void layoutFenced(MathNodeTable* t, MathNode* node, double m) {
  layoutMathRow(t, node);
  if (node->openFence) {
    // A missing fence gets no margin. The closing margin needs no shift, since it lies behind the
    // children.
    shiftMathChildren(t, node, 0.4 * m, 0);
    node->box.width += 0.4 * m;
  }
  if (node->closeFence) node->box.width += 0.4 * m;
}

void layoutSquareRoot(MathNodeTable* t, MathNode* node, double m) {
  layoutMathRow(t, node);
  // The height is taken before the top is raised. The drawing pass takes the 0.2 M off again and
  // so arrives at the same hook size.
  double h = node->box.top - node->box.bottom;
  shiftMathChildren(t, node, 0.5 * h, 0);
  node->box.width += 0.5 * h;
  node->box.top += 0.2 * m;
}

void applyBoxRule(MathNodeTable* t, MathNode* node) {
  double m = mathMWidth(t->context, node->scriptLevel);
  switch (node->element) {
    case MathMath:
    case MathRow:
    case MathPhantom:
    case MathTd:
      return layoutMathRow(t, node);
    case MathFenced:
      return layoutFenced(t, node, m);
    case MathSqrt:
      return layoutSquareRoot(t, node, m);
    case MathFrac:
      return layoutFraction(t, node, m);
    case MathRoot:
      return layoutRoot(t, node, m);
    case MathSub:
    case MathSup:
    case MathSubSup:
      return layoutScripts(t, node);
    case MathOver:
    case MathUnder:
    case MathUnderOver:
      return layoutUnderOver(t, node, m);
    case MathTable:
      return layoutMathTable(t, node);
    default:
      // Tokens keep their measured box; rows of a table get theirs from the
      // table; every other element keeps a zero box and leaves its children
      // at its own origin.
      return;
  }
}

}  // namespace

// The closing name must match the open node. The node stays on the stack until its rule has run,
// because parentOf counts from the top.
bool onMathEndElement(const char16_t* name, int32_t length, void* user) {
  auto* t = static_cast<MathNodeTable*>(user);
  if (t->depth == 0) return false;
  MathNode* node = &t->nodes[t->stack[t->depth - 1]];
  if (mathElementCode(name, length) != node->element) return false;
  if (!structureHolds(t, node)) return false;
  applyBoxRule(t, node);
  // A negative lspace narrows the box but doesn't move it. The shift survives in a row because
  // layoutMathRow adds to x instead of setting it.
  if (node->lspace > 0) node->box.x += node->lspace;
  node->box.width += node->lspace + node->rspace;
  t->depth--;
  return true;
}

// Moving the direct children is enough: positions are relative to the parent until the drawing
// pass, so deeper nodes follow.
void shiftMathChildren(MathNodeTable* table, MathNode* node, double dx, double dy) {
  for (int32_t k = node->firstChild; k >= 0; k = table->nodes[k].nextSibling) {
    table->nodes[k].box.x += dx;
    table->nodes[k].box.y += dy;
  }
}

void layoutMathRow(MathNodeTable* table, MathNode* node) {
  MathBox& r = node->box;
  // An empty row or cell takes the height of the letter M, so it still holds its line open.
  if (node->firstChild < 0) {
    MathBox m{};
    measureMathLetter(table->context, 'M', 0, &m);
    r.top = std::max(r.top, m.top);
    r.bottom = std::min(r.bottom, m.bottom);
    return;
  }
  for (int32_t k = node->firstChild; k >= 0; k = table->nodes[k].nextSibling) {
    MathBox& c = table->nodes[k].box;
    r.top = std::max(r.top, c.top);
    r.bottom = std::min(r.bottom, c.bottom);
    // The width so far is the place of the next child: children 4 and 6 wide go to 0 and 4, and
    // the row ends up 10 wide. Their y is left alone, which keeps them on one baseline.
    c.x += r.width;
    r.width += c.width;
  }
  // A fence spans the whole row, the row's other fences included.
  for (int32_t k = node->firstChild; k >= 0; k = table->nodes[k].nextSibling) {
    if (!table->nodes[k].verticalStretch) continue;
    table->nodes[k].box.bottom = r.bottom;
    table->nodes[k].box.top = r.top;
  }
}

void layoutMathTable(MathNodeTable* table, MathNode* node) {
  MathNodeTable* t = table;
  MathLayoutContext* c = t->context;
  // One M separates the columns and 0.3 M the rows.
  double g = mathMWidth(c, node->scriptLevel);
  // Both walks skip children of other kinds, so the column index counts cells alone and is the
  // same in the measuring and the placing passes.
  auto cells = [t](int32_t row, auto each) {
    int32_t j = 0;
    for (int32_t k = t->nodes[row].firstChild; k >= 0; k = t->nodes[k].nextSibling) {
      if (t->nodes[k].element == MathTd) each(j++, t->nodes[k].box);
    }
  };
  auto rows = [t, node](auto each) {
    for (int32_t k = node->firstChild; k >= 0; k = t->nodes[k].nextSibling) {
      if (t->nodes[k].element == MathTr) each(k, t->nodes[k].box);
    }
  };
  int32_t columns = 0, rowCount = 0;
  double widest = 0, height = 0;
  // Rows have no box rule of their own, so their heights are made here from their cells. This pass
  // must come first: it gives the column count that sizes the widths.
  rows([&](int32_t row, MathBox& r) {
    int32_t count = 0;
    cells(row, [&](int32_t, MathBox& cell) {
      r.top = std::max(r.top, cell.top);
      r.bottom = std::min(r.bottom, cell.bottom);
      widest = std::max(widest, cell.width);
      count++;
    });
    columns = std::max(columns, count);
    rowCount++;
    height += r.top - r.bottom;
  });
  // Column widths live as long as the layout; without room every column is
  // as wide as the widest cell.
  double* widths =
      c->allocate
          ? static_cast<double*>(c->allocate(int32_t(sizeof(double)) * columns, c->allocatorUser))
          : nullptr;
  auto columnWidth = [&](int32_t j) { return widths ? widths[j] : widest; };
  if (widths) {
    std::fill(widths, widths + columns, 0.0);
    rows([&](int32_t row, MathBox&) {
      cells(row, [&](int32_t j, MathBox& cell) { widths[j] = std::max(widths[j], cell.width); });
    });
  }
  height += (rowCount - 1) * 0.3 * g;
  double y = height / 2;
  rows([&](int32_t row, MathBox& r) {
    // y moves from the row's upper edge to its baseline, and after the cells to the next row's
    // upper edge. Two rows from -3 to 7 with g = 10 are 23 high in all: y starts at 11.5, the
    // baselines lie at 4.5 and -8.5, and the last row ends at -11.5.
    y -= r.top;
    double x = 0;
    cells(row, [&](int32_t j, MathBox& cell) {
      // Centres the cell in its column: a cell 4 wide in a column of 10 moves by 3. The offset
      // from the table goes into the cell, and the row's own position is left as it is.
      cell.x += (columnWidth(j) - cell.width) / 2 + x;
      cell.y += y;
      x += columnWidth(j) + g;
    });
    y += r.bottom - 0.3 * g;
  });
  double width = 0;
  for (int32_t j = 0; j < columns; j++) width += columnWidth(j);
  node->box.width = width + (columns - 1) * g;
  // The table is centred on its baseline, which matches the start of y at half the height.
  node->box.bottom = -height / 2;
  node->box.top = height / 2;
}
