/*
 * Builds a component's version record and formats it for display. The constructors take the number
 * either as three integers or as text, then fill the texts through setters that accept null. The
 * Get…Line methods assemble display lines from the stored fields.
 */
#include "COrvComponentVersion.h"

#include <sstream>

COrvComponentVersion::COrvComponentVersion(const char* name, int major, int minor, int build, const char* company,
                                           const char* title, const char* contact, const char* copyright)
{
    SetVersion(major, minor, build);
    SetTexts(name, company, title, contact, copyright);
}

COrvComponentVersion::COrvComponentVersion(const char* name, const char* versionText, const char* company,
                                           const char* title, const char* contact, const char* copyright)
{
    SetVersionText(versionText);
    SetTexts(name, company, title, contact, copyright);
}

void COrvComponentVersion::SetTexts(const char* name, const char* company, const char* title, const char* contact,
                                    const char* copyright)
{
    // The name is set before the title because a null title copies the name as it stands at that
    // moment; in the other order it would copy the previous name.
    SetName(name);
    SetTitle(title);
    SetCompany(company);
    SetCopyright(copyright);
    SetContact(contact);
}

void COrvComponentVersion::SetName(const char* name)
{
    m_sName = name ? name : "";
}

void COrvComponentVersion::SetTitle(const char* title)
{
    m_sTitle = title ? title : m_sName;
}

void COrvComponentVersion::SetCompany(const char* company)
{
    m_sCompany = company ? company : "";
}

void COrvComponentVersion::SetCopyright(const char* copyright)
{
    m_sCopyright = copyright ? copyright : "Copyright (C)";
}

void COrvComponentVersion::SetContact(const char* contact)
{
    m_sContact = contact ? contact : "";
}

void COrvComponentVersion::SetVersion(int major, int minor, int build)
{
    m_iMajor = major;
    m_iMinor = minor;
    m_iBuild = build;
}

void COrvComponentVersion::SetVersionText(const char* text)
{
    // The defaults come first, so a null text, or a text that stops early, keeps them for the
    // fields not read; for example "2.5" gives 2.5.0 and "abc" gives 1.0.0.
    SetVersion(1, 0, 0);
    if (text == nullptr)
        return;
    std::istringstream in(text);
    int* const fields[] = {&m_iMajor, &m_iMinor, &m_iBuild};
    for (size_t i = 0; i < std::size(fields); ++i)
    {
        // The extractor skips blanks and then takes any single character as the separator, so
        // "3-4-5" also gives 3.4.5.
        char separator = 0;
        int value = 0;
        // A failed read would zero its target; only a number read replaces a field.
        if ((i > 0 && !(in >> separator)) || !(in >> value))
            return;
        *fields[i] = value;
    }
}

std::string COrvComponentVersion::GetVersionText() const
{
    return std::to_string(m_iMajor) + "." + std::to_string(m_iMinor) + "." + std::to_string(m_iBuild);
}

std::string COrvComponentVersion::GetTitleLine() const
{
    return m_sTitle + ", Version " + GetVersionText();
}

std::string COrvComponentVersion::GetCopyrightLine() const
{
    std::string line = m_sCopyright + " " + m_sCompany;
    if (!m_sContact.empty())
        line += " (" + m_sContact + ")";
    return line;
}

COrvComponentVersion& GetLibraryComponentVersion()
{
    // A function-local static is built once, on the first call. Every caller shares this one
    // record and can change it through the returned reference.
    static COrvComponentVersion version("Tarnwell", "1.0.15", "Orvanta GmbH", "Orvanta Tarnwell", "www.orvanta.de",
                                        "Copyright (C) 2009-2026");
    return version;
}
