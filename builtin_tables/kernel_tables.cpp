/*
 * Ties the names that programs call to the C++ functions behind them, as constant rows that also
 * give the least and greatest number of inputs and outputs. Nothing runs here: the macros expand
 * to plain records, and whoever walks a table gets its meaning from the row order. A section row
 * stands before the rows it governs, and an end row closes each of the two tables, since neither
 * carries a count. Names that begin with "+" mark hooks or data and not ordinary functions. The
 * layout functions appear twice, once as named rows and once in a structure of direct entries.
 */
#include "kernel/kernel_tables.h"

#include "figures/erlocus_command.h"
#include "figures/figure_builtins.h"
#include "figures/font_options.h"
#include "figures/hstep_command.h"
#include "figures/layout_builtins.h"
#include "figures/lsim_command.h"
#include "figures/plot_commands.h"
#include "figures/plotroots_command.h"
#include "figures/response_builtins.h"
#include "figures/response_options.h"
#include "figures/rlocus_command.h"
#include "figures/step_commands.h"
#include "figures/style_options.h"
#include "kernel/base/kernel_status.h"
#include "kernel/command_prompt.h"
#include "kernel/dialog_builtins.h"
#include "kernel/embedded_files.h"
#include "kernel/environment_builtins.h"
#include "kernel/figure_window_builtins.h"
#include "kernel/findstr_builtin.h"
#include "kernel/instance_builtins.h"
#include "kernel/item_store.h"
#include "kernel/name_table.h"
#include "kernel/special_builtins.h"
#include "numerics/analysis/movezero.h"

// Builds one record from a function and its argument limits; for example "title" with 1, 1, 0, 0
// takes exactly one input and gives no output, while "scale" with 0, 3, 0, 2 accepts up to three
// inputs and two outputs. The cast to void* drops the signature, so the compiler can't tell
// whether a function has the form its caller expects. The name must not be overloaded, because the
// cast gives no type to choose by. The "+errmsgtable" row is written out by hand: it points to
// constant data, and reinterpret_cast can't remove the const.
#define NVX_ROW(fn, name, minIn, maxIn, minOut, maxOut) \
  { reinterpret_cast<void*>(&fn), 0, 0, name, minIn, maxIn, minOut, maxOut }
// Each id instantiates its own copy of the function template, so the row needs no field for the
// id. NVX_SPECIAL(SpecialX, "_x") becomes a row for specialValueBuiltin<SpecialX> with limits 0,
// 0, 1, 1: no input and exactly one output. The template argument must stay free of top-level
// commas, or the preprocessor would split it into two arguments of NVX_ROW.
#define NVX_SPECIAL(id, name) NVX_ROW(specialValueBuiltin<id>, name, 0, 0, 1, 1)
// A section row has no function and no limits; only its name carries information. The first
// character differs between sections, "!" for the plot and layout rows and "@" for the dialog
// rows, so a row moved across a section line changes the group it belongs to. The same section
// name may open more than one section, as "!Orvane" does in the first table.
#define NVX_SECTION(name) \
  { nullptr, 0, 0, name, 0, 0, 0, 0 }
// The end row has a null function just as a section row does, and only the empty name tells them
// apart. Code that walks a table therefore can't take a null function alone as the end, or it
// would stop at the first section row. New rows must go before this one.
#define NVX_END \
  { nullptr, 0, 0, "", 0, 0, 0, 0 }

// Rows of later parts of the kernel take their places in these sections.
const BuiltinRecord kernelBuiltinTable[] = {
    NVX_ROW(consoleInputReadHook, "+read", 0, 0, 0, 0),
    NVX_ROW(applicationLibraryReadHook, "+readlib", 0, 0, 0, 0),
    // Plot section.
    NVX_SECTION("!Orvane"),
    {const_cast<ErrorTableRow*>(kernelErrorTable), 0, 0, "+errmsgtable", 0, 0, 0, 0},
    NVX_ROW(movezeroBuiltin, "movezero", 3, 3, 1, 2),
    NVX_ROW(scaleBuiltin, "scale", 0, 3, 0, 2),
    NVX_ROW(altscaleBuiltin, "altscale", 1, 1, 0, 0),
    NVX_ROW(labelBuiltin, "label", 1, 3, 0, 0),
    NVX_ROW(titleBuiltin, "title", 1, 1, 0, 0),
    NVX_ROW(ticksBuiltin, "ticks", 2, 4, 0, 0),
    NVX_ROW(plotoptionBuiltin, "plotoption", 1, 1, 0, 0),
    NVX_ROW(scalefactorBuiltin, "scalefactor", 0, 1, 0, 1),
    NVX_ROW(legendBuiltin, "legend", 1, 2, 0, 0),
    NVX_ROW(plotBuiltin, "plot", 1, 65, 0, 0),
    NVX_ROW(plotset, "plotset", 0, 65, 1, 1),
    NVX_ROW(areaBuiltin, "area", 1, 65, 0, 0),
    NVX_ROW(fplotBuiltin, "fplot", 1, 65, 0, 0),
    NVX_ROW(polarBuiltin, "polar", 2, 65, 0, 0),
    NVX_ROW(lineBuiltin, "line", 2, 65, 0, 0),
    NVX_ROW(circleBuiltin, "circle", 3, 65, 0, 0),
    NVX_ROW(activeregionBuiltin, "activeregion", 3, 65, 0, 0),
    NVX_ROW(imageBuiltin, "image", 1, 65, 0, 0),
    NVX_ROW(pcolorBuiltin, "pcolor", 1, 65, 0, 0),
    NVX_ROW(colormapBuiltin, "colormap", 0, 1, 0, 1),
    NVX_ROW(contourBuiltin, "contour", 1, 4, 0, 0),
    NVX_ROW(barBuiltin, "bar", 1, 65, 0, 0),
    NVX_ROW(barhBuiltin, "barh", 1, 65, 0, 0),
    NVX_ROW(quiverBuiltin, "quiver", 2, 65, 0, 0),
    NVX_ROW(textBuiltin, "text", 1, 65, 0, 0),
    NVX_ROW(fontset, "fontset", 0, 65, 1, 1),
    NVX_ROW(mathBuiltin, "math", 3, 65, 0, 0),
    NVX_ROW(plot3Builtin, "plot3", 3, 65, 0, 0),
    NVX_ROW(line3Builtin, "line3", 2, 65, 0, 0),
    NVX_ROW(plotpolyBuiltin, "plotpoly", 4, 65, 0, 0),
    NVX_ROW(meshBuiltin, "mesh", 1, 65, 0, 0),
    NVX_ROW(surfBuiltin, "surf", 1, 65, 0, 0),
    NVX_ROW(contour3Builtin, "contour3", 1, 4, 0, 0),
    NVX_ROW(sensor3Builtin, "sensor3", 3, 65, 0, 0),
    NVX_ROW(lightangleBuiltin, "lightangle", 2, 3, 0, 0),
    NVX_ROW(materialBuiltin, "material", 1, 1, 0, 0),
    NVX_ROW(camdollyBuiltin, "camdolly", 1, 1, 0, 0),
    NVX_ROW(camorbitBuiltin, "camorbit", 1, 2, 0, 0),
    NVX_ROW(campanBuiltin, "campan", 2, 2, 0, 0),
    NVX_ROW(camposBuiltin, "campos", 0, 1, 0, 1),
    NVX_ROW(camprojBuiltin, "camproj", 0, 1, 0, 1),
    NVX_ROW(camrollBuiltin, "camroll", 1, 1, 0, 0),
    NVX_ROW(camtargetBuiltin, "camtarget", 0, 1, 0, 1),
    NVX_ROW(camupBuiltin, "camup", 0, 1, 0, 1),
    NVX_ROW(camvaBuiltin, "camva", 0, 1, 0, 1),
    NVX_ROW(camzoomBuiltin, "camzoom", 1, 1, 0, 0),
    NVX_ROW(daspectBuiltin, "daspect", 0, 1, 0, 1),
    NVX_ROW(bodemagBuiltin, "bodemag", 2, 65, 0, 2),
    NVX_ROW(bodephaseBuiltin, "bodephase", 2, 65, 0, 2),
    NVX_ROW(dbodemagBuiltin, "dbodemag", 3, 65, 0, 2),
    NVX_ROW(dbodephaseBuiltin, "dbodephase", 3, 65, 0, 2),
    NVX_ROW(dimpulseBuiltin, "dimpulse", 3, 65, 0, 2),
    NVX_ROW(dinitialBuiltin, "dinitial", 4, 65, 0, 2),
    NVX_ROW(dlsimBuiltin, "dlsim", 4, 65, 0, 2),
    NVX_ROW(dnicholsBuiltin, "dnichols", 2, 65, 0, 3),
    NVX_ROW(dnyquistBuiltin, "dnyquist", 2, 65, 0, 3),
    NVX_ROW(dsigmaBuiltin, "dsigma", 5, 65, 0, 2),
    NVX_ROW(dstepBuiltin, "dstep", 3, 65, 0, 2),
    NVX_ROW(erlocusBuiltin, "erlocus", 2, 4, 0, 0),
    NVX_ROW(hgridBuiltin, "hgrid", 0, 1, 0, 0),
    NVX_ROW(hstepBuiltin, "hstep", 5, 65, 0, 0),
    NVX_ROW(impulseBuiltin, "impulse", 2, 65, 0, 2),
    NVX_ROW(initialBuiltin, "initial", 3, 65, 0, 2),
    NVX_ROW(lsimBuiltin, "lsim", 4, 65, 0, 2),
    NVX_ROW(ngridBuiltin, "ngrid", 0, 1, 0, 0),
    NVX_ROW(nicholsBuiltin, "nichols", 2, 65, 0, 3),
    NVX_ROW(nyquistBuiltin, "nyquist", 2, 65, 0, 3),
    NVX_ROW(plotrootsBuiltin, "plotroots", 1, 65, 0, 0),
    NVX_ROW(responseset, "responseset", 0, 65, 1, 1),
    NVX_ROW(rlocusBuiltin, "rlocus", 2, 65, 0, 1),
    NVX_ROW(sgridBuiltin, "sgrid", 0, 3, 0, 0),
    NVX_ROW(sigmaBuiltin, "sigma", 4, 65, 0, 2),
    NVX_ROW(stepBuiltin, "step", 2, 65, 0, 2),
    NVX_ROW(zgridBuiltin, "zgrid", 0, 3, 0, 0),
    NVX_ROW(subplotBuiltin, "subplot", 1, 3, 0, 0),
    NVX_ROW(sliderBuiltin, "slider", 3, 65, 0, 0),
    NVX_ROW(buttonBuiltin, "button", 2, 65, 0, 0),
    NVX_ROW(pushbuttonBuiltin, "pushbutton", 1, 65, 0, 0),
    NVX_ROW(popupmenuBuiltin, "popupmenu", 3, 65, 0, 0),
    NVX_ROW(textfieldBuiltin, "textfield", 3, 65, 0, 0),
    NVX_ROW(settabsBuiltin, "settabs", 1, 1, 0, 0),
    NVX_ROW(vertcontrolsBuiltin, "vertcontrols", 1, 1, 0, 0),
    // Layout and environment section.
    NVX_SECTION("!Orvane"),
    NVX_ROW(subplotsBuiltin, "subplots", 0, 1, 0, 1),
    NVX_ROW(subplotpropsBuiltin, "subplotprops", 0, 2, 0, 2),
    NVX_ROW(subplotposBuiltin, "subplotpos", 0, 1, 0, 1),
    NVX_ROW(subplotsizeBuiltin, "subplotsize", 0, 2, 0, 2),
    NVX_ROW(subplotspringBuiltin, "subplotspring", 0, 1, 0, 1),
    NVX_ROW(subplotparamBuiltin, "subplotparam", 0, 1, 0, 1),
    NVX_ROW(ovtitleBuiltin, "ovtitle", 0, 1, 0, 1),
    NVX_ROW(ovversionBuiltin, "ovversion", 0, 1, 0, 1),
    NVX_ROW(ovhelpBuiltin, "ovhelp", 0, 1, 0, 1),
    NVX_ROW(ovwindowsizeBuiltin, "ovwindowsize", 0, 1, 0, 1),
    NVX_ROW(cancelBuiltin, "cancel", 0, 1, 0, 0),
    NVX_ROW(clfBuiltin, "clf", 0, 0, 0, 0),
    NVX_ROW(redrawBuiltin, "redraw", 0, 0, 0, 0),
    NVX_ROW(idlestateBuiltin, "idlestate", 0, 1, 0, 1),
    NVX_ROW(ovcurrentlanguageBuiltin, "ovcurrentlanguage", 0, 0, 0, 2),
    NVX_ROW(ovcallBuiltin, "ovcall", 2, 64, 0, 64),
    NVX_ROW(ovcurrentinstanceBuiltin, "ovcurrentinstance", 0, 0, 1, 1),
    NVX_ROW(ovinstancesBuiltin, "ovinstances", 0, 0, 1, 1),
    NVX_ROW(ovinstancetitleBuiltin, "ovinstancetitle", 1, 1, 1, 1),
    NVX_ROW(firstrunBuiltin, "firstrun", 0, 0, 1, 1),
    NVX_SPECIAL(SpecialId, "_id"),
    NVX_SPECIAL(SpecialNb, "_nb"),
    NVX_SPECIAL(SpecialIx, "_ix"),
    NVX_SPECIAL(SpecialM, "_m"),
    NVX_SPECIAL(SpecialZ, "_z"),
    NVX_SPECIAL(SpecialX, "_x"),
    NVX_SPECIAL(SpecialY, "_y"),
    NVX_SPECIAL(SpecialTheta, "_theta"),
    NVX_SPECIAL(SpecialRho, "_rho"),
    NVX_SPECIAL(SpecialZ0, "_z0"),
    NVX_SPECIAL(SpecialX0, "_x0"),
    NVX_SPECIAL(SpecialY0, "_y0"),
    NVX_SPECIAL(SpecialTheta0, "_theta0"),
    NVX_SPECIAL(SpecialRho0, "_rho0"),
    NVX_SPECIAL(SpecialP0, "_p0"),
    NVX_SPECIAL(SpecialZ1, "_z1"),
    NVX_SPECIAL(SpecialX1, "_x1"),
    NVX_SPECIAL(SpecialY1, "_y1"),
    NVX_SPECIAL(SpecialTheta1, "_theta1"),
    NVX_SPECIAL(SpecialRho1, "_rho1"),
    NVX_SPECIAL(SpecialP1, "_p1"),
    NVX_SPECIAL(SpecialKx, "_kx"),
    NVX_SPECIAL(SpecialKy, "_ky"),
    NVX_SPECIAL(SpecialKz, "_kz"),
    NVX_SPECIAL(SpecialDx, "_dx"),
    NVX_SPECIAL(SpecialDy, "_dy"),
    NVX_SPECIAL(SpecialDz, "_dz"),
    NVX_SPECIAL(SpecialQ, "_q"),
    NVX_SPECIAL(SpecialParam, "_param"),
    NVX_ROW(eventBuiltin, "_event", 0, 0, 1, 1),
    NVX_ROW(keyBuiltin, "_key", 0, 0, 1, 1),
    NVX_ROW(fdBuiltin, "_fd", 0, 0, 1, 1),
    NVX_ROW(widthBuiltin, "_width", 0, 0, 1, 1),
    NVX_ROW(heightBuiltin, "_height", 0, 0, 1, 1),
    NVX_ROW(xdataBuiltin, "_xdata", 0, 0, 1, 1),
    NVX_ROW(xdatatypeBuiltin, "_xdatatype", 0, 0, 1, 1),
    NVX_ROW(cursorBuiltin, "_cursor", 1, 1, 0, 0),
    NVX_ROW(msgBuiltin, "_msg", 1, 1, 0, 0),
    NVX_ROW(idletimeBuiltin, "_idletime", 1, 1, 0, 0),
    NVX_ROW(idlepropBuiltin, "_idleprop", 1, 1, 0, 0),
    NVX_ROW(autoBuiltin, "_auto", 0, 0, 1, 1),
    NVX_ROW(applicationVariableHook, "+genericFun", 1, 1, 1, 1),
    NVX_ROW(efopenBuiltin, "efopen", 1, 2, 1, 1),
    NVX_ROW(embeddedFileWriteHook, "+write", 1, 0, 0, 0),
    NVX_ROW(embeddedFileReadHook, "+read", 0, 0, 0, 0),
    NVX_ROW(embeddedFileCloseHook, "+fclose", 0, 0, 0, 0),
    NVX_ROW(embeddedFileControlHook, "+iocontrol", 0, 0, 0, 0),
    NVX_ROW(findstrBuiltin, "findstr", 2, 2, 0, 1),
    // Dialog section: not callable from sandboxed code.
    NVX_SECTION("@OVdlg"),
    NVX_ROW(dialogBuiltin, "dialog", 1, 65, 0, 64),
    NVX_ROW(dialogsetBuiltin, "dialogset", 0, 65, 1, 1),
    NVX_END,
};

// Holds the four figure functions apart from the main table, which has no rows for these names, so
// a context given only the main table would lack them. It repeats the section row and has its own
// end row because each table must be readable by itself. A const array has internal linkage in C++
// unless an extern declaration comes first, so one must be seen before this definition for other
// code to link to it.
const BuiltinRecord kernelFigureTable[] = {
    NVX_SECTION("!Orvane"),
    NVX_ROW(figureBuiltin, "figure", 0, 1, 0, 1),
    NVX_ROW(drawnowBuiltin, "drawnow", 0, 1, 0, 0),
    NVX_ROW(currentfigureBuiltin, "currentfigure", 0, 1, 0, 1),
    NVX_ROW(figuretitleBuiltin, "figuretitle", 1, 1, 0, 0),
    NVX_END,
};

// Gives direct access to the same six functions that open the layout section of the main table, in
// the same order. The values are matched to the members by position, so a change in the order of
// the members must be made here too; a swap of two members of the same type would still compile.
// Unlike the table rows, these entries are checked by the compiler against the member types. They
// carry no names and no argument limits, so the limits in the rows, such as at most two inputs for
// "subplotsize", are not part of what a caller finds here.
const LayoutBuiltins kernelLayoutBuiltins = {
    subplotsBuiltin,    subplotpropsBuiltin,  subplotposBuiltin,
    subplotsizeBuiltin, subplotspringBuiltin, subplotparamBuiltin,
};
