/*
 * Works straight on the instance records in the plot region: the id list walks them by index, the
 * flag setter searches for the id.
 */
#include "kernel/instance_list.h"

#include "kernel/base/kernel_status.h"
#include "kernel/instances.h"

int32_t getInstanceCount(KernelContext* k) { return k->instanceCount; }

int32_t listInstanceIds(KernelContext* k, int32_t* ids) {
  for (int32_t i = 0; i < k->instanceCount; i++) ids[i] = instanceRecordAt(k, i)->id;
  return k->instanceCount;
}

int setInstanceByteFlag(KernelContext* k, int32_t id, uint8_t value) {
  InstanceRecord* r = findInstanceRecord(k, id);
  if (r == nullptr) return KernelErrorNoInstance;
  r->reserved6 = value;
  return 0;
}
