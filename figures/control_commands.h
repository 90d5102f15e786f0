// Interactive controls of the control stack: sliders, buttons, pop-up menus
// and editable number fields, and the layout commands settabs (tab columns)
// and vertcontrols (a vertical stack of sliders).
#pragma once

#include "figures/plot_frame.h"

int sliderWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int buttonWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int pushbuttonWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int popupmenuWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int textfieldWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int settabsWorker(EngineContext* ctx, int nargin, PlotTarget* target);
int vertcontrolsWorker(EngineContext* ctx, int nargin, PlotTarget* target);
