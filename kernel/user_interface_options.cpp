/*
 * Maps a query number to one bit of the instance's uiOptions. A set bit switches the option off,
 * so the answer is true when it is clear: 0x2 makes query 4 false.
 */
#include "kernel/user_interface_options.h"

#include "kernel/instances.h"

bool testUserInterfaceOption(KernelContext* kernel, int32_t id, int32_t query) {
  const InstanceRecord* record = findInstanceRecord(kernel, id);
  if (!record) return false;
  int bit;
  switch (query) {
    case 1:
    case 2:
    case 3:
    case 5:
    case 6:
      bit = 5;
      break;
    case 4:
      bit = 1;
      break;
    case 7:
      bit = 0;
      break;
    case 8:
      bit = 4;
      break;
    case 9:
      bit = 3;
      break;
    default:
      return false;
  }
  return ((uint32_t(record->uiOptions) >> bit) & 1) == 0;
}
