/*
 * Builds a listing either as lines of text on a descriptor or as a list on the value stack. For a
 * value, an empty list is pushed first; an entry is a struct that takes its fields from values
 * pushed above it and is then appended to the list. For text, pieces gather in a line buffer until
 * endLine writes them. The first failure stays in the status, and later pushes and writes are
 * skipped.
 */
#include "engine/text/introspect_listing.h"

#include <cstring>

#include "engine/core/containers.h"
#include "engine/core/status.h"
#include "engine/core/strings.h"
#include "engine/core/value_stack.h"
#include "engine/text/bytestrings.h"
#include "engine/text/numformat.h"
#include "engine/text/streams.h"

void beginListing(Listing* l, EngineContext* ctx, int fd, bool asValue) {
  *l = Listing{ctx, fd, asValue, StatusOk, {}, 0};
  // Buffering is a hint that no provider need take.
  if (asValue)
    l->status = buildListOrStruct(ctx, 0, false, nullptr, 0);
  else
    setStreamBuffering(ctx, fd, 1);
}

// Buffering is ended even when the listing failed, to match beginListing.
int endListing(Listing* l) {
  if (!l->asValue) setStreamBuffering(l->ctx, l->fd, 0);
  return l->status;
}

void putLineText(Listing* l, const char* text, int length) {
  if (length < 0) length = byteStringLength(text);
  appendBytes(l->line, &l->length, text, length, int(sizeof l->line));
}

void putLineInteger(Listing* l, int64_t n) {
  formatInt64Decimal(l->line, &l->length, n, false, 0, false, false, false, 1, int(sizeof l->line));
}

void endLine(Listing* l) {
  if (l->status == StatusOk) l->status = writeStreamText(l->ctx, l->fd, l->line, l->length);
  if (l->status == StatusOk) l->status = writeStreamNewline(l->ctx, l->fd);
  // Cleared after a failed write too, so the next line starts empty.
  l->length = 0;
}

void beginEntry(Listing* l) {
  if (l->status == StatusOk) l->status = buildListOrStruct(l->ctx, 0, false, "", 0);
}

void putTopAsField(Listing* l, const char* field) {
  if (l->status != StatusOk) return;
  l->status = buildListOrStruct(l->ctx, 1, true, field, byteStringLength(field));
  // The value that could not become a field is removed, which leaves the unfinished struct on top.
  if (l->status != StatusOk) popValues(l->ctx, 1);
}

void putTextField(Listing* l, const char* field, const char* text, int length) {
  if (l->status == StatusOk) l->status = pushByteString(l->ctx, length, text);
  putTopAsField(l, field);
}

void putNumberField(Listing* l, const char* field, double x) {
  if (l->status == StatusOk) l->status = pushRealScalar(l->ctx, x);
  putTopAsField(l, field);
}

void putLogicalField(Listing* l, const char* field, bool truth) {
  if (l->status == StatusOk) l->status = pushLogicalScalar(l->ctx, truth ? 1 : 0);
  putTopAsField(l, field);
}

void putEmptyField(Listing* l, const char* field) {
  if (l->status == StatusOk) l->status = pushEmptyMatrix(l->ctx);
  putTopAsField(l, field);
}

void endEntry(Listing* l) {
  if (l->status == StatusOk) l->status = buildListOrStruct(l->ctx, 1, true, nullptr, 0);
}

void putTextEntry(Listing* l, const char* text, int length) {
  if (l->status == StatusOk) l->status = pushByteString(l->ctx, length, text);
  endEntry(l);
}
