// The figure's context menu (menu 108): the subplot entries of the Figure
// menu, whose commands are the document's, topped by the Plots pop-up when
// the application lets the user choose plots.
#pragma once

#include <cstdint>

#include "host/window/runtime_commands.h"

class QAction;
class QMenu;

// How the menu's entries reach the frame: a command run, an entry's update
// rule applied before the menu shows, the Plots pop-up filled (true when it
// holds entries). Null functions are skipped.
struct FigureMenuHooks {
  void (*runCommand)(int32_t id, void* data) = nullptr;
  void (*updateCommand)(int32_t id, QAction* action, void* data) = nullptr;
  bool (*buildPlotsMenu)(QMenu* menu, void* data) = nullptr;
  void* data = nullptr;
};

// Fills `menu` from the rows; with `plots`, the Plots pop-up and a
// separator come first when the pop-up holds entries.
void buildFigureContextMenu(QMenu* menu, const FigureMenuHooks& hooks, bool plots);
