#pragma once

#include <string>
#include <string_view>

// Binds a gettext text domain to the program directory and switches the
// language of the message lookups.
class CGettextDomain
{
public:
    CGettextDomain();
    // Binds domain to the program directory with the codeset "utf-8" and makes
    // it the default domain.
    explicit CGettextDomain(const char* domain);
    ~CGettextDomain() = default;
    CGettextDomain(const CGettextDomain&) = delete;
    CGettextDomain& operator=(const CGettextDomain&) = delete;

    // A null or empty directory binds the one bound last. Each returns the
    // library's answer, "" when it gave none.
    std::string BindTextDomain(const char* domain, const char* directory);
    std::string BindTextDomainCodeset(const char* domain, const char* codeset);
    std::string SetTextDomain(const char* domain);

    // Texts looked up afterwards follow code ("de", "en"); 0 on success, -1
    // when the environment could not be changed. gettext makes a path of the code, so
    // one that is not plain (IsPlainLanguageCode) counts as English, with a warning.
    int SetLanguage(const char* code);
    // Letters, digits, '_', '-', '.' and '@', beginning with a letter, without "..".
    static bool IsPlainLanguageCode(std::string_view code);

    const std::string& GetMessageLocale() const { return m_sMessageLocale; }
    const std::string& GetDirectory() const { return m_sDirectory; }

    // The process-wide domain "Ferrowrite", bound before main.
    static CGettextDomain& Process();

private:
    static std::string QueryMessageLocale();

    std::string m_sMessageLocale;
    std::string m_sDirectory;
    std::string m_sCodeset;
};
