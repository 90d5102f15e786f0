/*
 * Pins down the built-in tables of the kernel and shows that they work once an engine is running.
 * The first test compares the names of both tables, row by row, with literal lists and needs no
 * host. The other two start a kernel host: one looks up rows through the engine and checks which
 * data they carry, and the other runs a command and reads the output and error text that the host
 * collected.
 */
#include "kernel/kernel_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/tables.h"
#include "kernel/command_prompt.h"
#include "tests/support/kernel_test_host.h"

namespace kernel_tables_test {

// Collects names up to the row with an empty name, which ends a table. Section rows such as
// "!Orvane" are kept, since they take up an index too.
std::vector<std::string> names(const BuiltinRecord* table) {
  std::vector<std::string> out;
  for (const BuiltinRecord* r = table; r->name[0] != 0; r++) out.push_back(r->name);
  return out;
}

// Compiled code in packed applications names built-ins by index, so every
// program agrees on the rows and their order.
TEST(KernelTables, SectionsAndRowsInTheirOrder) {
  // Comparing vectors checks order and repetition: "+read" and "!Orvane" each occur twice here,
  // and a lookup by name alone would not notice a missing second row.
  std::vector<std::string> expected = {
      "+read", "+readlib",
      // Plot section.
      "!Orvane", "+errmsgtable", "movezero", "scale", "altscale", "label", "title", "ticks",
      "plotoption", "scalefactor", "legend", "plot", "plotset", "area", "fplot", "polar", "line",
      "circle", "activeregion", "image", "pcolor", "colormap", "contour", "bar", "barh", "quiver",
      "text", "fontset", "math", "plot3", "line3", "plotpoly", "mesh", "surf", "contour3",
      "sensor3", "lightangle", "material", "camdolly", "camorbit", "campan", "campos", "camproj",
      "camroll", "camtarget", "camup", "camva", "camzoom", "daspect",
      // Control design, in name order.
      "bodemag", "bodephase", "dbodemag", "dbodephase", "dimpulse", "dinitial", "dlsim", "dnichols",
      "dnyquist", "dsigma", "dstep", "erlocus", "hgrid", "hstep", "impulse", "initial", "lsim",
      "ngrid", "nichols", "nyquist", "plotroots", "responseset", "rlocus", "sgrid", "sigma", "step",
      "zgrid",
      // Subplot and controls.
      "subplot", "slider", "button", "pushbutton", "popupmenu", "textfield", "settabs",
      "vertcontrols",
      // Layout and environment section.
      "!Orvane", "subplots", "subplotprops", "subplotpos", "subplotsize", "subplotspring",
      "subplotparam", "ovtitle", "ovversion", "ovhelp", "ovwindowsize", "cancel", "clf", "redraw",
      "idlestate", "ovcurrentlanguage", "ovcall", "ovcurrentinstance", "ovinstances",
      "ovinstancetitle", "firstrun", "_id", "_nb", "_ix", "_m", "_z", "_x", "_y", "_theta", "_rho",
      "_z0", "_x0", "_y0", "_theta0", "_rho0", "_p0", "_z1", "_x1", "_y1", "_theta1", "_rho1",
      "_p1", "_kx", "_ky", "_kz", "_dx", "_dy", "_dz", "_q", "_param", "_event", "_key", "_fd",
      "_width", "_height", "_xdata", "_xdatatype", "_cursor", "_msg", "_idletime", "_idleprop",
      "_auto", "+genericFun", "efopen", "+write", "+read", "+fclose", "+iocontrol", "findstr",
      // Dialog section.
      "@OVdlg", "dialog", "dialogset"};
  EXPECT_EQ(names(kernelBuiltinTable), expected);
  // The figure table has its own section row, so its indexes are counted apart from the table
  // above.
  std::vector<std::string> figure = {"!Orvane", "figure", "drawnow", "currentfigure",
                                     "figuretitle"};
  EXPECT_EQ(names(kernelFigureTable), figure);
}

TEST(KernelTables, KernelRowsReachTheKernel) {
  KernelTestHost host;
  EngineContext* engine = host.engine();
  int32_t index;
  const BuiltinRecord* r = findBuiltinRecord(engine, "_x", nullptr, 0, &index);
  ASSERT_NE(r, nullptr);
  // The row's data must be the address of the call state inside this very kernel; comparing
  // addresses catches a row bound to another object with equal content.
  EXPECT_EQ(getBuiltinRecordData(engine, r), &host.kernel()->builtinCall);
  EXPECT_TRUE(isRecordInSafeSection(engine, r));
  // The kernel's table stands in front of the engine's.
  EXPECT_NE(findBuiltinRecord(engine, "lu", nullptr, 0, &index), nullptr);
  // Kernel codes are named like the engine's own.
  const ErrorTableRow* row = findErrorTableRow(engine, 10042, false);
  // An assertion, because the next line reads through the pointer.
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row->message, "Nonexistent instance");
}

TEST(KernelTables, FindstrWarnsThenSearches) {
  KernelTestHost host;
  std::string line = "disp(findstr('abcabc', 'bc'))";
  runCommandText(&host.handle, line.data(), int32_t(line.size()));
  // "bc" starts at the second and the fifth character of "abcabc", counted from one.
  EXPECT_EQ(host.out, "         2         5\n");
  // The warning goes to the error text, so the result in the output stays unmixed.
  EXPECT_EQ(host.err, "Warning: call to obsolete function findstr, replaced by strfind\n");
}

}  // namespace kernel_tables_test
