#include "host/host_dialog.h"

bool runHostDialog(const KernelDialogRequest*) { return false; }
