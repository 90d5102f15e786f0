// Status codes of the kernel and the figures that this layer returns beside
// the engine's own codes.
#pragma once

enum KernelStatus : int {
  KernelErrorExhaustedResources = 10000,  // "exhaustedRsrc"
  KernelErrorPlotOverflow = 10001,        // "plotOverflow"
  KernelErrorUndoBufferTooSmall = 10005,  // "tooSmallUndoBuf"
  KernelErrorTooManyVariables = 10008,    // "tooManyVarInUndoBuf"
  KernelErrorVariableTooLarge = 10009,    // "varTooLargeForUndo"
  KernelErrorVariableNotFound = 10010,    // "varNotFound"
  KernelErrorVariableDuplicate = 10011,   // "varDuplicate"
  KernelErrorNoUndoSet = 10045,           // "nonexistentUndoSet"
  KernelErrorCannotUndo = 10059,          // "cannotUndo"
  KernelErrorCannotRedo = 10060,          // "cannotRedo"
};
