/*
 * Keeps a password either as given or passed through Scramble, a length-keyed chained XOR whose
 * output has the input's length.
 */
#include "COrvPassword.h"

#include <algorithm>

void COrvPassword::Set(std::string& text)
{
    if (m_iMode != 1)
    {
        m_sText = text;
        return;
    }
    m_sText = Scramble(text);
    std::fill(text.begin(), text.end(), '\0');
}

std::string COrvPassword::Scramble(const std::string& text)
{
    std::string sOut(text.size(), '\0');
    if (text.empty())
    {
        return sOut;
    }
    // Example: "ab" gives key 2 and previous 0x62; 0x61^0x62^0x02 = 0x01, then 0x62^0x01^0x02 =
    // 0x61.
    const unsigned char uKey = static_cast<unsigned char>(text.size() % 256);
    unsigned char uPrevious = static_cast<unsigned char>(text.back());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        uPrevious = static_cast<unsigned char>(static_cast<unsigned char>(text[i]) ^ uPrevious ^ uKey);
        sOut[i] = static_cast<char>(uPrevious);
    }
    return sOut;
}
