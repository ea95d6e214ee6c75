#pragma once

#include <string>

// A password in the form the monitor login compares: scrambled (mode 1) or
// as given (mode 0). Monitors send the scrambled form, so the program never
// keeps nor receives the clear text.
class COrvPassword
{
public:
    explicit COrvPassword(int mode) : m_iMode(mode) {}

    // Mode 1 keeps the scrambled text and overwrites every byte of text with
    // 0 (its length stays); mode 0 keeps text as it is.
    void Set(std::string& text);
    const std::string& Get() const { return m_sText; }

    bool operator==(const COrvPassword& other) const { return m_sText == other.m_sText; }

    // Each byte XOR the previous output byte (the last input byte for the
    // first) XOR the length modulo 256.
    static std::string Scramble(const std::string& text);

private:
    std::string m_sText;
    int m_iMode;
};
