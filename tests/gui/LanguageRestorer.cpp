// Every test starts in the message language the one before it started in: a
// test that switches the language of the process for itself would otherwise
// leave the tests after it in its language when the program runs whole.

#include <gtest/gtest.h>

#include <clocale>
#include <memory>
#include <string>

#include "ScopedVariable.h"

namespace
{

class LanguageRestorer : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        const char* language = ::getenv("LANGUAGE");
        m_poLanguage = std::make_unique<ScopedVariable>("LANGUAGE", language);
        m_sMessageLocale = std::setlocale(LC_MESSAGES, nullptr);
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        m_poLanguage.reset();
        std::setlocale(LC_MESSAGES, m_sMessageLocale.c_str());
    }

private:
    std::unique_ptr<ScopedVariable> m_poLanguage;
    std::string m_sMessageLocale;
};

// The listener list owns what is appended to it.
const bool s_bRegistered = (::testing::UnitTest::GetInstance()->listeners().Append(new LanguageRestorer), true);

} // namespace
