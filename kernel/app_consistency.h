// Warnings about a loaded application, written to the error stream:
// variables that no init or make handler sets, handlers whose declaration
// does not fit their function, repeated userinterface statements.
#pragma once

#include <cstdint>

#include "engine/core/context.h"
#include "kernel/kernel_context.h"

// The application's source text when the caller has it: warnings then name
// the line of what they warn about.
struct ApplicationSource {
  const char* text = nullptr;
  int32_t length = 0;
};

// 0 after checking; 1 without checking for a script instance; the header
// lookup's status for an instance without items.
int checkApplicationConsistency(KernelContext* kernel, int32_t instance,
                                const ApplicationSource& source = {});
// All of the instance's variables, or those with ids from 106.
int32_t countInstanceVariables(KernelContext* kernel, int32_t instance, bool all);
int32_t countItemsOfKind(KernelContext* kernel, int32_t instance, int32_t kind);
void printWarningHeader(KernelContext* kernel, int32_t instance);
// The function named by the handler record against the record's counts and
// argument names; the warning header is written first when *headerPrinted
// is false.
void checkHandlerDeclaration(KernelContext* kernel, int32_t instance, EngineContext* engine,
                             const int32_t* record, bool* headerPrinted);
