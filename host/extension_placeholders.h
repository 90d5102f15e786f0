// Stand-ins for the built-ins of an extension library that a packed
// application names but the runtime cannot use: records of the stored
// names at the library's places in the table list, so that every other
// built-in keeps its index, each failing with a message that names the
// function and its library.
//
// A library that loads but whose functions differ from those the packer
// recorded (an update) is matched by name: its own records are put at the
// stored places, so that a compiled call reaches the function of its name
// and never another one.
#pragma once

#include <string>
#include <vector>

#include "host/extension_layout.h"
#include "host/extension_loader.h"

// Registers the entry's tables in front, as its library would have; they
// are unregistered at shutdown with the libraries. reason ends the calls'
// message ("cannot be loaded"). 0 or the registration's status.
int registerExtensionPlaceholders(ExtensionRegistry* registry, EngineContext* ctx,
                                  const ExtensionLayoutEntry& entry,
                                  const std::string& reason = "cannot be loaded");

// The library just loaded put its tables first in ctx's list (loaded of
// them). When their names are the entry's, nothing changes. Otherwise the
// names of the entry's functions that the library lacks go to missing;
// when none lacks, the library's tables are replaced by tables of the
// entry's shape holding the library's records of those names (its other
// records left out). 0 or the registration's status.
int matchExtensionTables(ExtensionRegistry* registry, EngineContext* ctx,
                         const ExtensionLayoutEntry& entry, int32_t loaded,
                         std::vector<std::string>* missing);

// Takes the library's loaded tables out of ctx's list (its shutdown still
// runs with the others).
void unregisterLoadedTables(EngineContext* ctx, int32_t loaded);
