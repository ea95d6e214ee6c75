#include "FXGetTextTranslator.h"

#include <libintl.h>

#include "OrvMessageCatalogue.h"
#include "OrvPaths.h"

FXIMPLEMENT(FXGetTextTranslator, FX::FXTranslator, nullptr, 0)

namespace
{

constexpr const char* kDomain = "FX";

void BindToolkitDomain()
{
    bindtextdomain(kDomain, SoundCatalogueDirectory(kDomain, GetProgramDirectory()).c_str());
    bind_textdomain_codeset(kDomain, "utf-8");
}

} // namespace

FXGetTextTranslator::FXGetTextTranslator()
{
    BindToolkitDomain();
}

FXGetTextTranslator::FXGetTextTranslator(FX::FXApp* application) : FX::FXTranslator(application)
{
    BindToolkitDomain();
}

const FX::FXchar* FXGetTextTranslator::tr(const FX::FXchar*, const FX::FXchar* message, const FX::FXchar*) const
{
    return message != nullptr ? dgettext(kDomain, message) : message;
}
