#pragma once

#include <fx.h>

// Closes a dialog the common way: a separator, then "&Accept" (the initial default
// button, sending ID_ACCEPT) and "&Cancel" (ID_CANCEL) on the right.
void AddAcceptCancelButtons(FX::FXDialogBox* dialog);
