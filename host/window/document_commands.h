// The document's commands: the Figure menu's mouse modes, scale, view,
// option and grid entries, idle processing, the Layout menu, the Plots menu
// and the application's own entries, each with its update rule.
#pragma once

#include <cstdint>

#include "host/window/command_state.h"
#include "host/window/runtime_document.h"

enum DocumentCommandId : int32_t {
  CmdLockedScale = 10030,
  CmdLogX = 10031,
  CmdLogY = 10032,
  CmdDbY = 10033,
  CmdPerspective = 10040,
  CmdAutoTarget = 10041,
  CmdAutoViewPoint = 10042,
  CmdAutoUpVector = 10043,
  CmdOptionFrame = 10050,
  CmdOptionLegend = 10053,
  CmdGridNone = 10060,
  CmdGridFull = 10062,
  CmdXGrid = 10070,
  CmdZGrid = 10072,
  CmdToggleSandbox = 10090,
  CmdIdleProcessing = 10091,
  CmdLayout1x1 = 10150,
  CmdLayout2x3 = 10154,
  CmdLayout4x4 = 10158,
  CmdFreeLayout = 10159,
  CmdFixedSizeLayout = 10160,
  CmdFirstApplicationMenu = 11200,
  CmdLastApplicationMenu = 11999,
  CmdRemovePlot = 12000,
  CmdFirstPlot = 12001,
  CmdLastPlot = 12999,
};

bool isDocumentCommand(int32_t id);
void runDocumentCommand(RuntimeDocument* document, int32_t id);
// False for a command that is not the document's.
bool documentCommandState(RuntimeDocument* document, int32_t id, CommandState* state);
