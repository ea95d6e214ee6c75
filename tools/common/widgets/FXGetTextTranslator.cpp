#include "FXGetTextTranslator.h"

#include <libintl.h>

#include "OrvMessageCatalogue.h"
#include "OrvPaths.h"
#include "OrvStrings.h"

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
    if (message == nullptr)
        return message;
    // The toolkit uses many of its texts as printf formats: a translation with other
    // conversions than its original would make it read values that were never passed.
    const char* translation = dgettext(kDomain, message);
    return SameFormatConversions(message, translation) ? translation : message;
}
