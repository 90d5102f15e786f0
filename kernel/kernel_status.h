// Status codes of the kernel and the figures that this layer returns beside
// the engine's own codes.
#pragma once

enum KernelStatus : int {
  KernelErrorExhaustedResources = 10000,  // "exhaustedRsrc"
  KernelErrorPlotOverflow = 10001,        // "plotOverflow"
  KernelErrorNameBufferTooSmall = 10002,  // "tooSmallNameBuf"
  KernelErrorNoMoreNameSlot = 10003,      // "noMoreNameSlot"
  KernelErrorBlockTooSmall = 10004,       // "notEnoughMemForOV"
  KernelErrorUndoBufferTooSmall = 10005,  // "tooSmallUndoBuf"
  KernelErrorItemStoreFull = 10006,       // "notEnoughMemForOVFile"
  KernelErrorTooManyVariables = 10008,    // "tooManyVarInUndoBuf"
  KernelErrorVariableTooLarge = 10009,    // "varTooLargeForUndo"
  KernelErrorVariableNotFound = 10010,    // "varNotFound"
  KernelErrorVariableDuplicate = 10011,   // "varDuplicate"
  KernelErrorUndefinedElement = 10041,    // "undefElement"; also the end of an item walk
  KernelErrorNoInstance = 10042,          // "nonexistentInstance"
  KernelErrorCannotCreateFigure = 10043,  // "cannotCreateFigure"
  KernelErrorNoUndoSet = 10045,           // "nonexistentUndoSet"
  KernelErrorSourceNotAvailable = 10058,  // "OVSrcNotAvailable"
  KernelErrorCannotUndo = 10059,          // "cannotUndo"
  KernelErrorCannotRedo = 10060,          // "cannotRedo"
  // Statuses that are no errors.
  KernelStatusCancelled = 402,
  KernelStatusNothingDone = 10200,
  KernelStatusRedraw = 10201,
  KernelStatusMenusChanged = 10202,
  KernelStatusTooSoon = 10203,
};
