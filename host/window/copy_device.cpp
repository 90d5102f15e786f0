/*
 * Forwards drawing and state calls to two devices in turn, with the same arguments, so that both
 * are given the same clip, pen, brush, font and position as the painting goes on. Calls that hand
 * something back answer from the raster device alone, so a layout computed from text sizes is the
 * same for both. A new drawing operation has to reach both devices, or their states drift apart
 * for the rest of the drawing. Neither pointer is checked for null or deleted here.
 */
#include "host/window/copy_device.h"

// Saves and restores must stay paired on both devices, so that a clip set between them is undone
// on each.
void CopyDevice::saveState() {
  raster_->saveState();
  vector_->saveState();
}

void CopyDevice::restoreState() {
  raster_->restoreState();
  vector_->restoreState();
}

void CopyDevice::intersectClip(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  raster_->intersectClip(left, top, right, bottom);
  vector_->intersectClip(left, top, right, bottom);
}

void CopyDevice::selectPen(DevicePenStyle style, int32_t width, uint32_t colour) {
  raster_->selectPen(style, width, colour);
  vector_->selectPen(style, width, colour);
}

void CopyDevice::selectSolidBrush(uint32_t colour) {
  raster_->selectSolidBrush(colour);
  vector_->selectSolidBrush(colour);
}

void CopyDevice::selectNullBrush() {
  raster_->selectNullBrush();
  vector_->selectNullBrush();
}

void CopyDevice::polygon(const DevicePoint* points, int32_t count) {
  raster_->polygon(points, count);
  vector_->polygon(points, count);
}

// Both devices need the start point, since the next lineTo is sent to both as well.
void CopyDevice::moveTo(int32_t x, int32_t y) {
  raster_->moveTo(x, y);
  vector_->moveTo(x, y);
}

void CopyDevice::lineTo(int32_t x, int32_t y) {
  raster_->lineTo(x, y);
  vector_->lineTo(x, y);
}

void CopyDevice::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  raster_->ellipse(left, top, right, bottom);
  vector_->ellipse(left, top, right, bottom);
}

void CopyDevice::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  raster_->rectangle(left, top, right, bottom);
  vector_->rectangle(left, top, right, bottom);
}

void CopyDevice::setPixel(int32_t x, int32_t y, uint32_t colour) {
  raster_->setPixel(x, y, colour);
  vector_->setPixel(x, y, colour);
}

// The caller gets the raster device's result; the vector device's is dropped.
bool CopyDevice::selectFont(const DeviceFont& font) {
  vector_->selectFont(font);
  return raster_->selectFont(font);
}

bool CopyDevice::selectPointFont(const std::u16string& face, int32_t tenthsOfPoint) {
  vector_->selectPointFont(face, tenthsOfPoint);
  return raster_->selectPointFont(face, tenthsOfPoint);
}

void CopyDevice::selectDefaultFont() {
  raster_->selectDefaultFont();
  vector_->selectDefaultFont();
}

// The vector device is not asked, so text it draws is placed by raster sizes, even if its own font
// would measure differently.
void CopyDevice::textExtent(const char16_t* text, int64_t count, int32_t* width, int32_t* height) {
  raster_->textExtent(text, count, width, height);
}

bool CopyDevice::textMetrics(DeviceTextMetrics* metrics) { return raster_->textMetrics(metrics); }

void CopyDevice::setTextColour(uint32_t colour) {
  raster_->setTextColour(colour);
  vector_->setTextColour(colour);
}

void CopyDevice::textOut(int32_t x, int32_t y, const char16_t* text, int64_t count) {
  raster_->textOut(x, y, text, count);
  vector_->textOut(x, y, text, count);
}

// The selection's dotted frames belong to the window, not to the copy.
void CopyDevice::focusRect(int32_t, int32_t, int32_t, int32_t) {}

void CopyDevice::imageRow(int32_t x, int32_t y, const uint8_t* bgr, int32_t width, int32_t copies) {
  raster_->imageRow(x, y, bgr, width, copies);
  vector_->imageRow(x, y, bgr, width, copies);
}

void CopyDevice::fillSolidRect(int32_t left, int32_t top, int32_t right, int32_t bottom,
                               uint32_t colour) {
  raster_->fillSolidRect(left, top, right, bottom, colour);
  vector_->fillSolidRect(left, top, right, bottom, colour);
}
