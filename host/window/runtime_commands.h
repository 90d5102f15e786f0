// The runtime's fixed resources: the main menu bar, the accelerators and
// the toolbar, each entry naming a command id, with the status-bar prompts
// of the commands ("prompt\ntip"). Plain tables: the frame builds its
// actions from them.
#pragma once

#include <cstdint>
#include <span>

enum RuntimeCommandId : int32_t {
  CmdResetData = 10002,
  CmdManipulate = 10020,
  CmdZoom = 10021,
  CmdZoomX = 10022,
  CmdDrag = 10023,
  CmdSelect = 10024,
  CmdInteractiveHighlight = 10108,
  CmdThickLines = 10109,
  CmdFigureFont = 10110,
  CmdRegisterFileTypes = 10103,
  CmdBackgroundColour = 10111,
  CmdOpenHelpFile = 10211,  // no menu entry: reached by its id
  CmdShowAbout = 10212,
  CmdShowHelp = 10213,
  CmdVisitWebSite = 10214,
  CmdPageSetup = 57606,
  CmdPrint = 57607,
  CmdPrintPreview = 57609,
  CmdCopy = 57634,
  CmdSelectAll = 57642,
  CmdUndo = 57643,
  CmdRedo = 57644,
  CmdAbout = 57664,
  CmdExit = 57665,
  CmdToolbar = 59392,
  CmdStatusBar = 59393,
};

enum class MenuRow : char {
  Menu,        // a top-level menu with this title; rows up to the next Menu fill it
  Submenu,     // a submenu of the current menu; ends at EndSubmenu
  EndSubmenu,  //
  Command,     // an entry: id and text ("\t" before the shortcut shown)
  Separator,
};

struct MenuResourceRow {
  MenuRow kind;
  int32_t id;
  const char* text;
};

struct AcceleratorRow {
  const char* keys;  // a key sequence in portable text ("Ctrl+Shift+Z")
  int32_t id;
};

// The maker's web site that Help's last entry opens.
constexpr const char* MakerWebSite = "https://www.halvorn.example/";
// The help file looked for beside the executable at start.
constexpr const char* HelpFileRelativePath = "Doc/index.htm";

// The main window's menu bar, in order.
std::span<const MenuResourceRow> fixedMenuBar();
// The keyboard shortcuts; several may name one command. Ctrl+N has none
// although the File menu shows it.
std::span<const AcceleratorRow> fixedAccelerators();
// The toolbar's buttons in order; 0 is a separator.
std::span<const int32_t> fixedToolbar();
// The status-bar prompt of a command, then "\n" and its tool tip; null
// for a command without prompt.
const char* commandPrompt(int32_t id);
