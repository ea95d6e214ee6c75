#pragma once

#include <fx.h>
#include <FXTranslator.h>

// Routes the toolkit's own texts to the gettext domain "FX", bound to the
// program directory.
class FXGetTextTranslator : public FX::FXTranslator
{
    FXDECLARE(FXGetTextTranslator)

public:
    explicit FXGetTextTranslator(FX::FXApp* application);

    // dgettext("FX", message), or message itself when the translation holds other
    // printf conversions; context and hint are not used.
    const FX::FXchar* tr(const FX::FXchar* context, const FX::FXchar* message,
                         const FX::FXchar* hint = nullptr) const override;

protected:
    FXGetTextTranslator();
};
