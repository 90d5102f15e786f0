// Font options of text and math: the option table, the fontset built-in,
// the gathering of font arguments into one struct and its reading.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "engine/core/options.h"

extern const OptionDescriptor fontOptionTable[];

// Style bits of a font.
enum FontStyleBits : int32_t {
  FontStyleBold = 1,
  FontStyleItalic = 2,
  FontStyleUnderline = 4,
  FontStyleOutline = 128,
};

// fontset(name, value, ...): a struct of the font options; without inputs
// the struct of defaults.
int fontset(EngineContext* ctx, int nargin, int nargout, void* data);

// Gathers named font options and a font struct among the n arguments into
// one struct on top (n adjusted); *gathered is false, and nothing changes,
// when the call has neither.
int gatherFontOptions(EngineContext* ctx, int* n, bool* gathered);

// A font read from the struct on top. The face name is converted to host
// bytes and pushed above the struct when asked for (nameBytes then points
// into that value).
struct FontChoice {
  double size = 0;
  int32_t style = 0;
  uint32_t colour = 0xFF000000u;
  const uint8_t* name = nullptr;
  int nameBytes = 0;
};
int readFontStruct(EngineContext* ctx, bool withName, FontChoice* font);
