// Accessors of the instance records that the host may use: how many there
// are, their ids in record order, and a one-byte flag of a record that
// newInstance clears and nothing in the kernel reads.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Nothing in the runtime calls it; its test keeps it working.
int32_t getInstanceCount(KernelContext* context);
// Writes the ids of all instances to ids (room for getInstanceCount) and
// returns their count.
// Nothing in the runtime calls it; its test keeps it working.
int32_t listInstanceIds(KernelContext* context, int32_t* ids);
// 0, or 10042 for an unknown instance.
// Nothing in the runtime calls it; its test keeps it working.
int setInstanceByteFlag(KernelContext* context, int32_t id, uint8_t value);
