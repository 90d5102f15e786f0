// Plain 8-bit text on the clipboard, the format of the application's Copy
// As and Paste As entries: the bytes as the application wrote them (UTF-8
// on Linux), under text/plain.
#pragma once

#include <cstdint>
#include <string>

// Puts the text on the clipboard, every LF that does not follow a CR
// turned into CR LF (an LF at the very start stays alone). Always 1.
int copyTextToClipboard(const char* bytes, int32_t length);
// The conversion alone.
std::string withCrLfLineEnds(const char* bytes, int32_t length);
// The clipboard's 8-bit text up to its first NUL; false when the clipboard
// holds no text (an empty text counts as none).
bool readClipboardText(std::string* text);
