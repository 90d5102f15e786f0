// A grid of screen cells over the projected boxes of a depth scene's items:
// the ordering asks it for the items whose boxes can meet an item's box
// instead of testing every item in that item's depth range. It also keeps
// each item's position in the order list. Its memory is borrowed from what
// earlier sorts kept (depth_sort_memory.h), sized by the items; when an
// allocation fails the grid turns itself off and the ordering scans the
// order list as it would without it.
#pragma once

#include <cstdint>

#include "render/depth_scene.h"
#include "render/depth_sort_memory.h"

// An entry of a cell: the item, the first cell (column, row) of the box it
// was entered with, so that a query that meets the item in several cells
// takes it from one of them only, and that box with the item's least
// depth. A split only cuts an item smaller, so an entry's box and least
// depth always hold the item's current ones. In a cell, `restZmin` is the
// least depth of this entry and every entry before it.
struct DepthGridEntry {
  int32_t item;
  int16_t column, row;
  float xmin, xmax, ymin, ymax;
  float zmin, restZmin;
};

// The entries of cell c are cellEntries[cellStart[c] .. cellEnd[c]), in
// the order of the list when the grid was opened, farthest last: items are
// drawn farthest first, so the drawn ones are mostly cut off the end. A
// query reads a cell from its end and stops where every entry left lies
// wholly nearer than its item. The
// cell after the last holds the wide items, which cover too many cells to
// be entered in each. Items entered after opening (the pieces of splits)
// are kept in lists per cell, lateHead[c] the first entry or -1.
struct DepthGrid {
  bool on;
  double originX, originY, scaleX, scaleY;  // cell column = (x - originX) * scaleX
  int32_t columns, rows;
  int32_t* cellStart;
  int32_t* cellEnd;
  DepthGridEntry* cellEntries;
  int32_t* lateHead;
  DepthGridEntry* lateEntries;
  int32_t* lateNext;
  int32_t lateCount, lateCapacity;
  int32_t* position;  // of each item in the order list, -1 once drawn
  int32_t* found;     // positions a query found
  int32_t itemCapacity, foundCapacity;
  size_t bytes[DepthSlotCount];  // what each borrowed array holds
};

// Cells sized by the items' mean box over the box of the whole scene, every
// item entered; positions are left for the caller. Off (and nothing held)
// when memory is short or the scene is empty.
void openDepthGrid(DepthGrid* grid, const DepthScene* scene);
void closeDepthGrid(DepthGrid* grid);

// Enters an item by its current box: a new item made by a split, or one a
// split cut smaller (its old entries stay and are harmless). Makes room for
// the item's position; false (grid off) when memory is short.
bool enterDepthGridItem(DepthGrid* grid, const DepthScene* scene, int32_t item);

// The positions below `below` of the items whose boxes overlap the box (as
// the ordering's overlap test reads boxes) and that are not wholly nearer
// than its largest depth, each once, in decreasing order, in grid->found;
// their count. -1 when the grid does not answer: for a box that is not a
// number or that covers many cells, which is cheaper to check by scanning
// the list.
int32_t findInDepthGrid(DepthGrid* grid, const DepthSceneItem& box, int32_t below);
