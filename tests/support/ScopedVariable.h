#pragma once
// An environment variable changed for one test only.

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>

// Sets the variable (a null value removes it) for the life of the object and
// then restores what was there, so that no change leaks into later tests of
// the same process.
class ScopedVariable
{
public:
    ScopedVariable(std::string name, const char* value) : m_sName(std::move(name))
    {
        if (const char* old = ::getenv(m_sName.c_str()))
            m_oOld = old;
        if (value != nullptr)
            ::setenv(m_sName.c_str(), value, 1);
        else
            ::unsetenv(m_sName.c_str());
    }
    ~ScopedVariable() { Restore(); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

    // Puts the old value back now; the destructor then does nothing.
    void Restore()
    {
        if (m_bRestored)
            return;
        m_bRestored = true;
        if (m_oOld)
            ::setenv(m_sName.c_str(), m_oOld->c_str(), 1);
        else
            ::unsetenv(m_sName.c_str());
    }

private:
    std::string m_sName;
    std::optional<std::string> m_oOld;
    bool m_bRestored = false;
};
