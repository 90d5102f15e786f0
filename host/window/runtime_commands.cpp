/*
 * Holds four constant tables tied together by command id, and hands out views of three of them;
 * the fourth, the prompts, is reached through a search. The id is the only link between the
 * tables: a menu row, a key, a button and a prompt belong together because they carry the same
 * number, so a changed id has to change in each table that uses it. Nothing here is written at run
 * time, and no call has to come before another.
 */
#include "host/window/runtime_commands.h"

#include <iterator>

namespace {

using enum MenuRow;

// Nesting is carried by row order alone. In Figure, 10041 to 10043 fall under Automatic View, and
// the Separator after its EndSubmenu is back in Figure itself; without that EndSubmenu the rest of
// the menu would land in the submenu. Title rows, separators and EndSubmenu carry id 0, which is
// no command. The bare numbers are commands that have no name in RuntimeCommandId.
const MenuResourceRow menuBar[] = {
    {Menu, 0, "&File"},
    {Command, CmdResetData, "&Reset Data\tCtrl+N"},
    {Separator, 0, nullptr},
    {Command, CmdPrint, "&Print...\tCtrl+P"},
    {Command, CmdPrintPreview, "Print Pre&view"},
    {Command, CmdPageSetup, "Page Setup..."},
    {Separator, 0, nullptr},
    {Command, CmdExit, "E&xit\tAlt+F4"},
    {Menu, 0, "&Edit"},
    {Command, CmdUndo, "&Undo\tCtrl+Z"},
    {Command, CmdRedo, "&Redo\tCtrl+Shift+Z"},
    {Separator, 0, nullptr},
    {Command, CmdCopy, "&Copy\tCtrl+C"},
    {Command, CmdSelectAll, "Select A&ll\tCtrl+A"},
    {Separator, 0, nullptr},
    {Submenu, 0, "Pr&eferences"},
    {Command, CmdInteractiveHighlight, "&Interactive Figure Highlight"},
    {Command, CmdThickLines, "&Thick Lines"},
    {Command, CmdFigureFont, "Figure &Font..."},
    {Command, CmdBackgroundColour, "&Background Color..."},
    {EndSubmenu, 0, nullptr},
    {Menu, 0, "F&igure"},
    {Command, CmdManipulate, "&Manipulate\tCtrl+1"},
    {Command, CmdZoom, "&Zoom\tCtrl+2"},
    {Command, CmdZoomX, "Zoom X-&axis\tCtrl+3"},
    {Command, CmdDrag, "&Drag\tCtrl+4"},
    {Command, CmdSelect, "&Select\tCtrl+5"},
    {Separator, 0, nullptr},
    {Command, 10030, "&Locked Scale"},
    {Separator, 0, nullptr},
    {Command, 10031, "Log &X"},
    {Command, 10032, "Log &Y"},
    {Command, 10033, "d&B Y"},
    {Separator, 0, nullptr},
    {Command, 10040, "&Perspective"},
    {Submenu, 0, "Automatic &View"},
    {Command, 10041, "&Target"},
    {Command, 10042, "&View Point"},
    {Command, 10043, "&Up Vector"},
    {EndSubmenu, 0, nullptr},
    {Separator, 0, nullptr},
    {Submenu, 0, "&Options"},
    {Command, 10050, "&Frame"},
    {Command, 10051, "&Margin"},
    {Command, 10052, "&Label"},
    {Command, 10053, "L&egend"},
    {EndSubmenu, 0, nullptr},
    {Submenu, 0, "&Grid"},
    {Command, 10060, "&None"},
    {Command, 10061, "&Basic"},
    {Command, 10062, "&Full"},
    {Separator, 0, nullptr},
    {Command, 10070, "&X Grid"},
    {Command, 10071, "&Y Grid"},
    {Command, 10072, "&Z Grid"},
    {EndSubmenu, 0, nullptr},
    {Separator, 0, nullptr},
    {Command, 10091, "&Idle Processing"},
    {Menu, 0, "&Layout"},
    {Command, 10150, "1 x 1"},
    {Command, 10151, "1 x 2"},
    {Command, 10152, "2 x 1"},
    {Command, 10153, "2 x 2"},
    {Command, 10154, "2 x 3"},
    {Command, 10155, "2 x 4"},
    {Command, 10156, "3 x 3"},
    {Command, 10157, "3 x 4"},
    {Command, 10158, "4 x 4"},
    {Separator, 0, nullptr},
    {Command, 10159, "&Free"},
    {Command, 10160, "F&ixed Size"},
    {Menu, 0, "&View"},
    {Command, CmdToolbar, "&Toolbar"},
    {Command, CmdStatusBar, "&Status Bar"},
    {Menu, 0, "&Help"},
    {Command, CmdShowHelp, "OV File Help\tF1"},
    {Separator, 0, nullptr},
    {Command, CmdAbout, "&About This Application..."},
    {Command, CmdVisitWebSite, "Halvorn on the &Web"},
};

// The keys are bound here, while the menu rows carry their own shortcut text, so the two are kept
// in step by hand: Exit is bound to Ctrl+Q, and its menu row shows Alt+F4.
const AcceleratorRow accelerators[] = {
    {"Ctrl+P", CmdPrint},      {"Ctrl+Q", CmdExit},   {"Ctrl+Z", CmdUndo},
    {"Ctrl+Shift+Z", CmdRedo}, {"Ctrl+C", CmdCopy},   {"Ctrl+A", CmdSelectAll},
    {"Ctrl+1", CmdManipulate}, {"Ctrl+2", CmdZoom},   {"Ctrl+3", CmdZoomX},
    {"Ctrl+4", CmdDrag},       {"Ctrl+5", CmdSelect}, {"F1", CmdShowHelp},
};

// The 0 stands between Redo and Manipulate, giving groups of two and five buttons. Each command
// here has a prompt with a tip.
const int32_t toolbar[] = {CmdUndo, CmdRedo,  0,       CmdManipulate,
                           CmdZoom, CmdZoomX, CmdDrag, CmdSelect};

struct Prompt {
  int32_t id;
  // A text without a newline has no tip, as in the layout rows 10150 to 10160.
  const char* text;
};

// Row order does not matter while the ids are distinct; a second row for an id would never be
// reached, since the search stops at the first.
const Prompt prompts[] = {
    {CmdManipulate, "Manipulates an element in a figure\nManipulate"},
    {CmdZoom, "Zooms in (shift to zoom out)\nZoom"},
    {CmdZoomX, "Zooms in along the X axis (shift to zoom out)\nZoom x-axis"},
    {CmdDrag, "Drags (shift to drag along the X axis)\nDrag"},
    {CmdSelect, "Selects or move a subplot (shift for multiple selection)\nSelect subplot"},
    {10030, "Locks the scale of the selected subplot (toggle)\nLocked Scale"},
    {10031, "Selects a logarithmic x axis (toggle)\nLog X"},
    {10032, "Selects a logarithmic y axis (toggle)\nLog Y"},
    {10033, "Selects a y axis in decibells (toggle)\ndB Y"},
    {10060, "Removes the grid\nNo Grid"},
    {10061, "Displays a basic grid\nBasic Grid"},
    {10062, "Displays a full grid\nFull Grid"},
    {10070, "Displays a grid for X axis\nX Axis Grid"},
    {10071, "Displays a grid for Y axis\nY Axis Grid"},
    {10072, "Displays a grid for Z axis\nZ Axis Grid"},
    {10091, "Enables periodic processing (toggle)\nIdle Processing"},
    {10150, "Displays 1 row x 1 column"},
    {10151, "Displays 1 row x 2 columns"},
    {10152, "Displays 2 rows x 1 column"},
    {10153, "Displays 2 rows x 2 columns"},
    {10154, "Displays 2 rows x 3 columns"},
    {10155, "Displays 2 rows x 4 columns"},
    {10156, "Displays 3 rows x 3 columns"},
    {10157, "Displays 3 rows x 4 columns"},
    {10158, "Displays 4 rows x 4 columns"},
    {10159, "Displays subplots in free layout mode (relative size)"},
    {10160, "Display subplots in free layout mode (absolute size)"},
    {CmdCopy, "Copies the selection to the clipboard\nCopy"},
    {CmdSelectAll, "Selects everything\nSelect All"},
    {CmdUndo, "Undoes the last action\nUndo"},
    {CmdRedo, "Redoes the previously undone action\nRedo"},
    {CmdAbout, "Displays information about this application\nAbout This Application"},
    {CmdExit, "Quits this application\nExit"},
    {CmdToolbar, "Displays the toolbar (toggle)\nToolbar"},
    {CmdStatusBar, "Displays the status bar (toggle)\nStatus"},
    {CmdInteractiveHighlight,
     "Hilights figures which can be manipulated\nInteractive Figure Highlight"},
};

}  // namespace

// The span takes its length from the array, so a new row needs no count changed, and the static
// array keeps it valid for the whole run.
std::span<const MenuResourceRow> fixedMenuBar() { return menuBar; }
std::span<const AcceleratorRow> fixedAccelerators() { return accelerators; }
std::span<const int32_t> fixedToolbar() { return toolbar; }

// Returns the stored literal uncut: 10061 gives "Displays a basic grid\nBasic Grid", and the
// caller separates prompt from tip.
const char* commandPrompt(int32_t id) {
  for (const Prompt& p : prompts)
    if (p.id == id) return p.text;
  // Print, Page Setup and Reset Data are among the menu commands that end here, so test for null
  // before using the text.
  return nullptr;
}
