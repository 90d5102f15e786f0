// The headless figure tool nvxfig: an application file or a script loaded
// into instance 0 of a kernel, its figure recomputed for a figure area of
// W x H pixels and painted through the screen drawing driver into an image
// of that size, written as PNG or SVG. No display is needed.
#pragma once

#include <cstdint>

#include "tools/nvx/runner.h"

// `nvxfig [--size WxH] [--out FILE] [--events "E; E; ..."] (-e TEXT | FILE)`:
// descriptors 1 and 2 go to the options' writer; the events' lines go to
// descriptor 1. Returns the exit status: 0 on success, 1 after
// a failing status (the kernel's message written to descriptor 2) or when a
// subplot could not be painted whole (the message written, the picture
// saved), 2 for a wrong command line.
int runNvxfigCommand(int argc, const char* const* argv, const RunnerOptions& options);

// Parses "WxH" (each 1 to the largest image side); false otherwise.
bool parseFigureSize(const char* text, int32_t* width, int32_t* height);
constexpr int32_t LargestFigureSide = 8192;
