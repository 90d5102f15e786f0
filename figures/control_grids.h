// The grids of the control-design plots: zgrid, sgrid, hgrid and ngrid record
// one grid record, or one value record per damping ratio and natural
// frequency given, widen the automatic limits with the grid's extent and
// select the grid's default style for the subplot.
#pragma once

#include "engine/core/context.h"
#include "figures/plot_frame.h"

struct ControlGrid {
  int32_t gridKind;
  int32_t firstValueKind;   // damping ratios (zgrid 54, sgrid 56); -1 none
  int32_t secondValueKind;  // natural frequencies (zgrid 53, sgrid 55)
  double extent[4];         // x and y from, to: the grid's default extent
  int32_t style;            // OptionGridNormal or OptionGridFull, unless chosen
};

// gridStyle: the instance's control-design grid style.
int runControlGridCommand(EngineContext* ctx, int nargin, PlotTarget* target,
                          const PlotStyle* gridStyle, const ControlGrid& grid);
