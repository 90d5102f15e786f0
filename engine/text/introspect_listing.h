// The answer of an introspection built-in: lines on a descriptor, or a list
// of entries (structs or texts) left on the value stack. Writers latch the
// first failing status; the modes test it between entries.
#pragma once

#include <cstdint>

#include "engine/core/context.h"

struct Listing {
  EngineContext* ctx;
  int fd;
  bool asValue;
  int status;
  char line[320];
  int length;
};

// Text output switches buffering on; value output pushes an empty list.
void beginListing(Listing* l, EngineContext* ctx, int fd, bool asValue);
// Switches buffering off again (text); the status of the whole listing.
int endListing(Listing* l);

// Text: builds one line and writes it with a line end.
void putLineText(Listing* l, const char* text, int length = -1);
void putLineInteger(Listing* l, int64_t n);
void endLine(Listing* l);

// Value: an entry struct is opened, its fields are appended in order (each
// field's value pushed by a put*Field call) and it is added to the list.
void beginEntry(Listing* l);
void putTextField(Listing* l, const char* field, const char* text, int length = -1);
void putNumberField(Listing* l, const char* field, double x);
void putLogicalField(Listing* l, const char* field, bool truth);
void putEmptyField(Listing* l, const char* field);
// The value on top becomes the field.
void putTopAsField(Listing* l, const char* field);
void endEntry(Listing* l);
// A text entry (lists of names).
void putTextEntry(Listing* l, const char* text, int length = -1);
