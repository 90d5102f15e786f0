// Kernel built-ins of the scale, label and option commands, the 3-D plot
// and camera commands, the contour commands, text and the controls: each records through the
// current subplot and live list of the running instance (400 without one).
#pragma once

#include "engine/core/context.h"

#define NVX_FIGURE_BUILTIN(name) int name##Builtin(EngineContext*, int, int, void*);
NVX_FIGURE_BUILTIN(scale)
NVX_FIGURE_BUILTIN(altscale)
NVX_FIGURE_BUILTIN(label)
NVX_FIGURE_BUILTIN(title)
NVX_FIGURE_BUILTIN(ticks)
NVX_FIGURE_BUILTIN(plotoption)
NVX_FIGURE_BUILTIN(scalefactor)
NVX_FIGURE_BUILTIN(legend)
NVX_FIGURE_BUILTIN(daspect)
NVX_FIGURE_BUILTIN(line)
NVX_FIGURE_BUILTIN(line3)
NVX_FIGURE_BUILTIN(circle)
NVX_FIGURE_BUILTIN(activeregion)
NVX_FIGURE_BUILTIN(image)
NVX_FIGURE_BUILTIN(pcolor)
NVX_FIGURE_BUILTIN(colormap)
NVX_FIGURE_BUILTIN(bar)
NVX_FIGURE_BUILTIN(barh)
NVX_FIGURE_BUILTIN(quiver)
NVX_FIGURE_BUILTIN(text)
NVX_FIGURE_BUILTIN(math)
NVX_FIGURE_BUILTIN(slider)
NVX_FIGURE_BUILTIN(button)
NVX_FIGURE_BUILTIN(pushbutton)
NVX_FIGURE_BUILTIN(popupmenu)
NVX_FIGURE_BUILTIN(textfield)
NVX_FIGURE_BUILTIN(settabs)
NVX_FIGURE_BUILTIN(vertcontrols)
NVX_FIGURE_BUILTIN(contour)
NVX_FIGURE_BUILTIN(contour3)
NVX_FIGURE_BUILTIN(plotpoly)
NVX_FIGURE_BUILTIN(mesh)
NVX_FIGURE_BUILTIN(surf)
NVX_FIGURE_BUILTIN(sensor3)
NVX_FIGURE_BUILTIN(lightangle)
NVX_FIGURE_BUILTIN(material)
NVX_FIGURE_BUILTIN(camdolly)
NVX_FIGURE_BUILTIN(camorbit)
NVX_FIGURE_BUILTIN(campan)
NVX_FIGURE_BUILTIN(campos)
NVX_FIGURE_BUILTIN(camproj)
NVX_FIGURE_BUILTIN(camroll)
NVX_FIGURE_BUILTIN(camtarget)
NVX_FIGURE_BUILTIN(camup)
NVX_FIGURE_BUILTIN(camva)
NVX_FIGURE_BUILTIN(camzoom)
#undef NVX_FIGURE_BUILTIN

// Chooses the subplot grid and the current subplot from script text or the
// command prompt (400 from application handlers).
int subplotBuiltin(EngineContext* ctx, int nargin, int nargout, void* data);
