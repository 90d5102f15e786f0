// Stand-ins for the built-ins of an extension library that a packed
// application names but the runtime cannot load: records of the stored
// names at the library's places in the table list, so that every other
// built-in keeps its index, each failing with a message that names the
// function and its library.
#pragma once

#include "host/extension_layout.h"
#include "host/extension_loader.h"

// Registers the entry's tables in front, as its library would have; they
// are unregistered at shutdown with the libraries. 0 or the registration's
// status.
int registerExtensionPlaceholders(ExtensionRegistry* registry, EngineContext* ctx,
                                  const ExtensionLayoutEntry& entry);
