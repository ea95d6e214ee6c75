#pragma once

#include <string>
#include <string_view>
#include <vector>

class COrvFile;

// Splits a file into lines of any length. A line feed ends a line, and a
// carriage return directly before it is not part of the line.
class CHexLineReader
{
public:
    static constexpr size_t BufferSize = 64 << 10;

    explicit CHexLineReader(COrvFile& file);

    // False at the end of the file or after a read failure. line stays valid
    // until the next call; lineEnd tells whether a line feed ended it.
    bool Next(std::string_view& line, bool& lineEnd);
    bool Failed() const { return m_bFailed; }

private:
    bool Fill();

    COrvFile& m_oFile;
    std::vector<char> m_oBuffer;
    size_t m_uBegin = 0;
    size_t m_uEnd = 0;
    bool m_bEof = false;
    bool m_bFailed = false;
    // A line that spans several buffer fills.
    std::string m_sLong;
};
