// The application's userinterface options, as the host and the figure
// commands ask them.
#pragma once

#include <cstdint>

#include "kernel/kernel_context.h"

// Queries 1-3, 5, 6: the host's File, Edit, Figure, View and Help menus; 4:
// the Layout menu; 7: plot choice; 8: figure options; 9: Select All. False
// for any other query and for an instance that does not exist.
bool testUserInterfaceOption(KernelContext* kernel, int32_t id, int32_t query);
