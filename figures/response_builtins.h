// The control-design commands as kernel built-ins of the plot section.
#pragma once

#include "engine/core/context.h"
#include "figures/control_grids.h"
#include "figures/response_commands.h"

// What each command accepts and draws.
extern const ResponseCommand bodemagCommand, bodephaseCommand, nyquistCommand, nicholsCommand,
    sigmaCommand, dbodemagCommand, dbodephaseCommand, dnyquistCommand, dnicholsCommand,
    dsigmaCommand;
// The extern matters: a const at namespace scope is otherwise local to its source file. The
// definitions include this header and so get external linkage.
extern const ControlGrid zgridGrid, sgridGrid, hgridGrid, ngridGrid;

// Expands bodemag to a declaration of bodemagBuiltin. A command added here needs a matching
// NVX_RESPONSE or NVX_GRID line, or its users fail to link.
#define NVX_CONTROL_BUILTIN(name) int name##Builtin(EngineContext*, int, int, void*);
NVX_CONTROL_BUILTIN(bodemag)
NVX_CONTROL_BUILTIN(bodephase)
NVX_CONTROL_BUILTIN(nyquist)
NVX_CONTROL_BUILTIN(nichols)
NVX_CONTROL_BUILTIN(sigma)
NVX_CONTROL_BUILTIN(dbodemag)
NVX_CONTROL_BUILTIN(dbodephase)
NVX_CONTROL_BUILTIN(dnyquist)
NVX_CONTROL_BUILTIN(dnichols)
NVX_CONTROL_BUILTIN(dsigma)
NVX_CONTROL_BUILTIN(zgrid)
NVX_CONTROL_BUILTIN(sgrid)
NVX_CONTROL_BUILTIN(hgrid)
NVX_CONTROL_BUILTIN(ngrid)
#undef NVX_CONTROL_BUILTIN
