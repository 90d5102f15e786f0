// The figure's mouse cursors by the kernel's cursor kind: 0 (default) and 8
// (select) the arrow, 1 to 14 (manipulate, the zoom, drag and camera tools)
// pictures of our own drawn once.
#pragma once

#include <QCursor>
#include <cstdint>

// Null for a kind outside 0 .. 14 (the cursor stays as it is).
const QCursor* figureCursor(int32_t kind);
