// Figure text as vector pictures take it: SVG is XML, whose character data
// admits no control characters (tab aside), no unpaired surrogates and
// neither U+FFFE nor U+FFFF. Every device draws and measures text through
// this filter, so a picture never holds what a reader refuses.
#pragma once

#include <cstdint>
#include <string>

// The UTF-16 text without the code units XML refuses; pairs of surrogates
// (characters above U+FFFF) are kept whole.
std::u16string textForVectorPicture(const char16_t* text, int64_t count);
