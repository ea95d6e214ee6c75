#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

    // Lines whose record type the format does not support (CHexfile::resultRecordType):
    // how many, and the types they carry as the format names them, in the order first
    // seen; past NamedTypes of them one more stands for the rest.
    static constexpr size_t NamedTypes = 8;
    size_t GetUnsupportedLines() const { return m_uUnsupportedLines; }
    const std::vector<std::string>& GetUnsupportedTypes() const { return m_oUnsupportedTypes; }

protected:
    void NoteUnsupported(const std::string& type)
    {
        ++m_uUnsupportedLines;
        const bool known =
            std::find(m_oUnsupportedTypes.begin(), m_oUnsupportedTypes.end(), type) != m_oUnsupportedTypes.end();
        if (!known && m_oUnsupportedTypes.size() <= NamedTypes)
            m_oUnsupportedTypes.push_back(type);
    }

    std::string m_sHead;
    uint64_t m_uLimit = CHexfile::NoLoadLimit;

private:
    size_t m_uUnsupportedLines = 0;
    std::vector<std::string> m_oUnsupportedTypes;
};
