#include "FXMessageBoxEx.h"

#include <FXTranslator.h>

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
void Relabel(FXWindow* parent, FXApp* app)
{
    for (FXWindow* child = parent->getFirst(); child != nullptr; child = child->getNext())
    {
        if (auto* button = dynamic_cast<FXButton*>(child))
            button->setText(TranslateToolkitText(app, button->getText()));
        Relabel(child, app);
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
FXuint Show(Owner* owner, const FXuchar* picture, FXuint buttons, const FXString& caption, const FXString& text)
{
    FXApp* app = AppOf(owner);
    FXGIFIcon icon(app, picture);
    FXMessageBox box(owner, caption, text, &icon, buttons | DECOR_TITLE | DECOR_BORDER);
    Relabel(&box, app);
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
} // namespace FXMessageBoxEx
