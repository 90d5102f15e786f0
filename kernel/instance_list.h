// Accessors of the instance records that the host may use: how many there
// are, their ids in record order, and a one-byte flag of a record that
// newInstance clears and nothing in the kernel reads.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

int32_t getInstanceCount(KernelContext* context);
// Writes the ids of all instances to ids (room for getInstanceCount) and
// returns their count.
int32_t listInstanceIds(KernelContext* context, int32_t* ids);
// 0, or 10042 for an unknown instance.
int setInstanceByteFlag(KernelContext* context, int32_t id, uint8_t value);
