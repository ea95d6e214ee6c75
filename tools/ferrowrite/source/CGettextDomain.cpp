#include "CGettextDomain.h"

#include <libintl.h>

#include <clocale>
#include <cstdlib>
#include <cstring>

#include "OrvMessageCatalogue.h"
#include "OrvPaths.h"
#include "OrvStandardError.h"
#include "OrvStrings.h"

namespace
{

std::string Answer(const char* text)
{
    return text != nullptr ? text : "";
}

} // namespace

// The program's texts and the name its lines on standard error start with.
constexpr const char* kProgram = "Ferrowrite";

// Named first: binding the domain below may warn about a damaged catalogue, and that
// line starts as every later one does.
[[maybe_unused]] static const bool s_bProgramNamed = (SetProgramName(kProgram), true);

// Bound before main, so that the program's texts come from its own catalogue
// from the first lookup on.
static CGettextDomain s_oProcessDomain(kProgram);

CGettextDomain& CGettextDomain::Process()
{
    return s_oProcessDomain;
}

CGettextDomain::CGettextDomain() : m_sMessageLocale(QueryMessageLocale()), m_sDirectory(GetProgramDirectory()) {}

CGettextDomain::CGettextDomain(const char* domain) : CGettextDomain()
{
    BindTextDomain(domain, m_sDirectory.c_str());
    BindTextDomainCodeset(domain, "utf-8");
    SetTextDomain(domain);
}

std::string CGettextDomain::BindTextDomain(const char* domain, const char* directory)
{
    if (directory != nullptr && *directory != '\0')
        m_sDirectory = directory;
    return Answer(
        bindtextdomain(domain, SoundCatalogueDirectory(domain != nullptr ? domain : "", m_sDirectory).c_str()));
}

std::string CGettextDomain::BindTextDomainCodeset(const char* domain, const char* codeset)
{
    if (codeset != nullptr && *codeset != '\0')
        m_sCodeset = codeset;
    return Answer(bind_textdomain_codeset(domain, m_sCodeset.empty() ? nullptr : m_sCodeset.c_str()));
}

std::string CGettextDomain::SetTextDomain(const char* domain)
{
    return Answer(textdomain(domain));
}

std::string CGettextDomain::QueryMessageLocale()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0')
            return value;
    }
    return Answer(std::setlocale(LC_MESSAGES, nullptr));
}

bool CGettextDomain::IsPlainLanguageCode(std::string_view code)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (code.empty() || !letter(code[0]) || code.find("..") != std::string_view::npos)
        return false;
    for (const char c : code)
        if (!letter(c) && !(c >= '0' && c <= '9') && std::strchr("_-.@", c) == nullptr)
            return false;
    return true;
}

int CGettextDomain::SetLanguage(const char* code)
{
    if (code != nullptr && !IsPlainLanguageCode(code))
    {
        ReportWarning(SubstituteText(
            gettext("The language code \"%s\" is not a plain language code; the texts are English."), {code}));
        code = "en";
    }
    if (code == nullptr || setenv("LANGUAGE", code, 1) != 0)
        return -1;
    // gettext ignores LANGUAGE while the message locale is "C", so a system
    // without any configured locale falls back to C.UTF-8.
    const char* locale = std::setlocale(LC_MESSAGES, "");
    if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    m_sMessageLocale = code;
    return 0;
}
