#include "FXMessageBoxEx.h"

#include <FXTranslator.h>
#include <libintl.h>

#include <algorithm>
#include <span>

using namespace FX;

// The toolkit's pictures of its message boxes: the library exports them, but no
// installed header declares them.
namespace FX
{
extern const FXuchar erroricon[];
extern const FXuchar warningicon[];
extern const FXuchar infoicon[];
extern const FXuchar questionicon[];
} // namespace FX

namespace
{
// A button of the box with the program's own text in place of the toolkit's.
struct OwnLabel
{
    FXSelector button; // its FXMessageBox::ID_CLICKED_...
    const char* text;
};

void Relabel(FXWindow* parent, FXApp* app, std::span<const OwnLabel> own)
{
    for (FXWindow* child = parent->getFirst(); child != nullptr; child = child->getNext())
    {
        if (auto* button = dynamic_cast<FXButton*>(child))
        {
            const auto label =
                std::find_if(own.begin(), own.end(),
                             [button](const OwnLabel& candidate) { return candidate.button == button->getSelector(); });
            if (label != own.end())
            {
                // The toolkit ignores a text that reads as the one it has without its '&',
                // and the mnemonic with it: "&Save" on "Save" would have none.
                button->setText(FXString::null);
                button->setText(label->text);
            }
            else
            {
                button->setText(TranslateToolkitText(app, button->getText()));
            }
        }
        Relabel(child, app, own);
    }
}

FXApp* AppOf(FXWindow* owner)
{
    return owner->getApp();
}

FXApp* AppOf(FXApp* app)
{
    return app;
}

// Owner is the owning window or, for a free-floating box, the application.
template <typename Owner>
FXuint Show(Owner* owner, const FXuchar* picture, FXuint buttons, const FXString& caption, const FXString& text,
            std::span<const OwnLabel> own = {})
{
    FXApp* app = AppOf(owner);
    FXGIFIcon icon(app, picture);
    FXMessageBox box(owner, caption, text, &icon, buttons | DECOR_TITLE | DECOR_BORDER);
    Relabel(&box, app, own);
    return box.execute(PLACEMENT_OWNER);
}
} // namespace

FXString TranslateToolkitText(FXApp* app, const FXString& text)
{
    const FXTranslator* translator = app->getTranslator();
    // An empty text would look up the catalogue's header.
    return translator != nullptr && !text.empty() ? FXString(translator->tr("FXToolkit", text.text())) : text;
}

namespace FXMessageBoxEx
{
FXuint error(FXWindow* owner, FXuint buttons, const FXString& caption, const FXString& text)
{
    return Show(owner, erroricon, buttons, caption, text);
}

FXuint error(FXApp* app, FXuint buttons, const FXString& caption, const FXString& text)
{
    return Show(app, erroricon, buttons, caption, text);
}

FXuint warning(FXWindow* owner, FXuint buttons, const FXString& caption, const FXString& text)
{
    return Show(owner, warningicon, buttons, caption, text);
}

FXuint information(FXWindow* owner, FXuint buttons, const FXString& caption, const FXString& text)
{
    return Show(owner, infoicon, buttons, caption, text);
}

FXuint question(FXWindow* owner, FXuint buttons, const FXString& caption, const FXString& text)
{
    return Show(owner, questionicon, buttons, caption, text);
}

FXuint saveDiscardCancel(FXWindow* owner, const FXString& caption, const FXString& text)
{
    // The toolkit's buttons have no mnemonics, and its "Don't Save" does not say that
    // the data are given up.
    const OwnLabel own[] = {{FXMessageBox::ID_CLICKED_SAVE, gettext("&Save")},
                            {FXMessageBox::ID_CLICKED_NO, gettext("&Discard")},
                            {FXMessageBox::ID_CLICKED_CANCEL, gettext("&Cancel")}};
    return Show(owner, questionicon, MBOX_SAVE_CANCEL_DONTSAVE, caption, text, own);
}
} // namespace FXMessageBoxEx
