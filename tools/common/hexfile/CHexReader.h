#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "CHexfile.h"

class CHexInput;

// Reads one file format into a memory image.
class CHexReader
{
public:
    virtual ~CHexReader() = default;

    // Reads input from its start; the blocks read replace those of model.
    // Returns 0 or a result code of CHexfile::Load; the text of the last
    // failing line is left in errorText.
    virtual int Read(CHexInput& input, CHexfile& model, std::string& errorText) = 0;

    // The bytes of the file's start that were read before the reader came, from a file
    // that cannot go back to its start (a pipe): the reader takes them first and then
    // reads on where the file stands.
    void SetHead(std::string_view head) { m_sHead = head; }
    // Reading stops at the first byte at or beyond limit (CHexfile::resultBeyondLimit).
    void SetLimit(uint64_t limit) { m_uLimit = limit; }

protected:
    std::string m_sHead;
    uint64_t m_uLimit = CHexfile::NoLoadLimit;
};
