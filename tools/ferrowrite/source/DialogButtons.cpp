/*
 * Adds the closing strip of a dialog: a groove separator, then a frame of uniform-width buttons
 * whose target is the dialog itself, so Accept and Cancel reach its ID_ACCEPT and ID_CANCEL
 * handlers.
 */
#include "DialogButtons.h"

#include <libintl.h>

using namespace FX;

void AddAcceptCancelButtons(FXDialogBox* dialog)
{
    new FXHorizontalSeparator(dialog, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    auto* buttons = new FXHorizontalFrame(dialog, LAYOUT_FILL_X | PACK_UNIFORM_WIDTH);
    // Both buttons are packed from the right, so the one created first sits rightmost: Accept ends
    // right of Cancel.
    new FXButton(buttons, gettext("&Accept"), nullptr, dialog, FXDialogBox::ID_ACCEPT,
                 BUTTON_INITIAL | BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT);
    new FXButton(buttons, gettext("&Cancel"), nullptr, dialog, FXDialogBox::ID_CANCEL,
                 BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT);
}
