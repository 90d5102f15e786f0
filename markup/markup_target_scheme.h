// Link and image targets whose scheme runs code where the output is shown
// (javascript:, vbscript:, data:): formats that write targets as links
// write such a link or image as its plain text instead.
#pragma once

#include <cstdint>

// Whether the target's scheme can run code, read as a browser reads a URL:
// letters in any case, blanks and control characters anywhere before the
// ':' ignored, and character references (&#106; &#x3A; &colon;) and
// percent escapes decoded. An image may keep data:image/png, jpeg or gif,
// which only show a picture.
bool markupTargetRunsCode(const char* target, int32_t length, bool image);
