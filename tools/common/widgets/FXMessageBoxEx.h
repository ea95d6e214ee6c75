#pragma once

#include <fx.h>

// The toolkit's message boxes with their buttons in the program's language: the
// toolkit labels them in English without asking its translator. The text is
// shown as it is, never used as a format.
namespace FXMessageBoxEx
{
FX::FXuint error(FX::FXWindow* owner, FX::FXuint buttons, const FX::FXString& caption, const FX::FXString& text);
// A free-floating box, for an application without a window at hand.
FX::FXuint error(FX::FXApp* app, FX::FXuint buttons, const FX::FXString& caption, const FX::FXString& text);
FX::FXuint warning(FX::FXWindow* owner, FX::FXuint buttons, const FX::FXString& caption, const FX::FXString& text);
FX::FXuint information(FX::FXWindow* owner, FX::FXuint buttons, const FX::FXString& caption, const FX::FXString& text);
FX::FXuint question(FX::FXWindow* owner, FX::FXuint buttons, const FX::FXString& caption, const FX::FXString& text);
// Asks whether to save before something is lost: "&Save" (MBOX_CLICKED_SAVE), "&Discard"
// (MBOX_CLICKED_NO) and "&Cancel" (MBOX_CLICKED_CANCEL, as Escape and the window manager's
// close do).
FX::FXuint saveDiscardCancel(FX::FXWindow* owner, const FX::FXString& caption, const FX::FXString& text);
} // namespace FXMessageBoxEx

// The toolkit's own text through the application's translator (the "FX"
// catalogue); the text itself without one.
FX::FXString TranslateToolkitText(FX::FXApp* app, const FX::FXString& text);
