/*
 * Turns plot worker functions into kernel built-ins with one common signature. Two macros stamp
 * out a thin function per command, which hands its worker to one of two templates. The template
 * finds the plot target from the kernel data, runs the worker on it and then, depending on the
 * command's rule, reports that the figure changed. A nonzero status from either step skips what
 * follows and becomes the built-in's result.
 */
#include "figures/figure_builtins.h"

#include "figures/bar_commands.h"
#include "figures/camera_commands.h"
#include "figures/colormap_command.h"
#include "figures/contours.h"
#include "figures/control_commands.h"
#include "figures/image_command.h"
#include "figures/line_commands.h"
#include "figures/pcolor_command.h"
#include "figures/plot_commands.h"
#include "figures/quiver_command.h"
#include "figures/scale_commands.h"
#include "figures/scene_commands.h"
#include "figures/surfaces.h"
#include "figures/text_commands.h"

namespace {

// When a call reports that the figure's contents changed.
enum ChangeRule {
  // Covers successful calls only: a nonzero status suppresses the report under every rule.
  ChangesAlways,
  ChangesWithArguments,  // a call without arguments only reads a setting
  ChangesNever,
};

// For workers that take no output count, so nargout is dropped here. Only ChangesAlways leads to a
// report; a command whose report depends on its arguments has to go through settingBuiltin.
template <PlotWorkerFn worker, ChangeRule rule = ChangesAlways>
int recordingBuiltin(EngineContext* ctx, int nargin, int, void* data) {
  PlotTarget target;
  int st = findKernelPlotTarget(data, &target);
  if (st == 0) st = runPlotWorker(ctx, nargin, &target, worker);
  if (st == 0 && rule == ChangesAlways) reportPlotContentsChanged(data);
  return st;
}

template <PlotSettingWorkerFn worker, ChangeRule rule = ChangesAlways>
int settingBuiltin(EngineContext* ctx, int nargin, int nargout, void* data) {
  PlotTarget target;
  int st = findKernelPlotTarget(data, &target);
  if (st == 0) st = runPlotWorker(ctx, nargin, nargout, &target, worker);
  // Under ChangesWithArguments, campos with nargin 0 skips the report and with nargin 1 makes it.
  if (st == 0 && (rule == ChangesAlways || (rule == ChangesWithArguments && nargin > 0)))
    reportPlotContentsChanged(data);
  return st;
}

}  // namespace

// NVX_SETTING(scale, ...) defines scaleBuiltin around scaleWorker, so both names must follow this
// pattern. The macros are used outside the unnamed namespace because the header declares these
// functions for other files.
#define NVX_SETTING(name, rule)                                                \
  int name##Builtin(EngineContext* ctx, int nargin, int nargout, void* data) { \
    return settingBuiltin<name##Worker, rule>(ctx, nargin, nargout, data);     \
  }
#define NVX_RECORDING(name, rule)                                              \
  int name##Builtin(EngineContext* ctx, int nargin, int nargout, void* data) { \
    return recordingBuiltin<name##Worker, rule>(ctx, nargin, nargout, data);   \
  }

// The worker's signature decides the macro: one that takes nargout needs NVX_SETTING.
NVX_SETTING(scale, ChangesWithArguments)
NVX_SETTING(altscale, ChangesAlways)
NVX_SETTING(label, ChangesAlways)
NVX_SETTING(title, ChangesAlways)
NVX_SETTING(ticks, ChangesAlways)
NVX_SETTING(plotoption, ChangesWithArguments)
NVX_SETTING(scalefactor, ChangesAlways)
NVX_SETTING(legend, ChangesAlways)
NVX_SETTING(daspect, ChangesWithArguments)
NVX_RECORDING(line, ChangesAlways)
NVX_RECORDING(line3, ChangesAlways)
NVX_RECORDING(circle, ChangesAlways)
NVX_RECORDING(activeregion, ChangesAlways)
NVX_RECORDING(image, ChangesAlways)
NVX_RECORDING(pcolor, ChangesAlways)
NVX_SETTING(colormap, ChangesAlways)
NVX_RECORDING(bar, ChangesAlways)
NVX_RECORDING(barh, ChangesAlways)
NVX_RECORDING(quiver, ChangesAlways)
NVX_RECORDING(text, ChangesAlways)
NVX_RECORDING(math, ChangesAlways)
NVX_RECORDING(slider, ChangesAlways)
NVX_RECORDING(button, ChangesAlways)
NVX_RECORDING(pushbutton, ChangesAlways)
NVX_RECORDING(popupmenu, ChangesAlways)
NVX_RECORDING(textfield, ChangesAlways)
NVX_RECORDING(settabs, ChangesAlways)
NVX_RECORDING(vertcontrols, ChangesAlways)
NVX_RECORDING(contour, ChangesAlways)
NVX_RECORDING(contour3, ChangesAlways)
NVX_RECORDING(plotpoly, ChangesAlways)
NVX_RECORDING(mesh, ChangesAlways)
NVX_RECORDING(surf, ChangesAlways)
NVX_RECORDING(sensor3, ChangesNever)
NVX_RECORDING(lightangle, ChangesAlways)
NVX_RECORDING(material, ChangesAlways)
NVX_SETTING(camdolly, ChangesAlways)
NVX_SETTING(camorbit, ChangesAlways)
NVX_SETTING(campan, ChangesAlways)
NVX_SETTING(campos, ChangesWithArguments)
NVX_SETTING(camproj, ChangesWithArguments)
NVX_SETTING(camroll, ChangesAlways)
NVX_SETTING(camtarget, ChangesWithArguments)
NVX_SETTING(camup, ChangesWithArguments)
NVX_SETTING(camva, ChangesWithArguments)
NVX_SETTING(camzoom, ChangesAlways)
