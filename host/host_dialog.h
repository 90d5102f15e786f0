// The host's answer to the engine's dialog request (the input dialog of the
// dialog built-in).
#pragma once

struct KernelDialogRequest;

// Shows the request and fills its answer; true on OK. No dialog window
// exists yet: every request is answered as a Cancel.
bool runHostDialog(const KernelDialogRequest* request);
