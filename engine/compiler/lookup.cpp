// findVisibleFunction: name resolution of user functions by library scope.
#include "engine/compiler/lookup.h"

#include "engine/compiler/functable.h"
#include "engine/core/memory.h"

namespace {

// The first function of library L with that key and a fitting class.
int32_t findInLibrary(EngineContext* ctx, NameKey key, NameKey wantedClass, bool anyClass,
                      int32_t library, int32_t scope) {
  for (int32_t i = 0; i < ctx->funcTableEntries; i++) {
    const int32_t* e = functionEntry(ctx, i);
    if (e[0] != key) continue;
    // A constructor's entry has its own name as class key, so it passes whatever class was asked
    // for.
    if (!(e[3] == wantedClass || anyClass || e[3] == key)) continue;
    bool isPrivate = (uint32_t(e[1]) & EntryPrivate) != 0;
    // Privacy is judged against the asking scope, not the library being searched; a hidden entry
    // is skipped and the scan goes on.
    if (isPrivate && !ctx->showPrivate && library != scope) continue;
    if (entryLibrary(e) != library) continue;
    return i;
  }
  return -1;
}

}  // namespace

int32_t findVisibleFunction(EngineContext* ctx, const char* name, int32_t length,
                            const char* className, int32_t classLength, int32_t scope,
                            bool useSearch, NameKey* classKey) {
  if (name == nullptr || length <= 0 || ctx->funcTableEntries <= 0) return -1;
  NameKey key = lookupNameKey(ctx, name, length);
  if (key >= 0) return -1;  // names are negative keys; 0 means absent
  bool anyClass = classLength < 0;
  NameKey wanted = 0;
  if (!anyClass && classLength > 0 && className != nullptr) {
    wanted = lookupNameKey(ctx, className, classLength);
    // A class name without a key ends the search here; going on with 0 would match functions that
    // have no class.
    if (wanted >= 0) return -1;
  }
  // The scope's own library goes first, so its function hides one of the same name in a used
  // library.
  int32_t found = findInLibrary(ctx, key, wanted, anyClass, scope, scope);
  if (found < 0 && useSearch) {
    int32_t count = 0;
    const int16_t* slots = getLibraryUseSlots(ctx, scope, &count);
    // With slots {2, 5}, library 5 is searched before 2, and the first hit ends the loop.
    for (int32_t k = count - 1; k >= 0 && found < 0; k--) {
      int32_t library = slots[k];
      if (library < 0 || !isLibraryIndex(ctx, library)) continue;
      found = findInLibrary(ctx, key, wanted, anyClass, library, scope);
    }
  }
  // On failure *classKey is left untouched, so callers must test the result first.
  if (found >= 0 && classKey != nullptr) *classKey = functionEntry(ctx, found)[3];
  return found;
}
