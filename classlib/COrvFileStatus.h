#pragma once

#include <cstdint>
#include <string>

#include "COrvTime.h"

// Status of one file as GetFileStatus (OrvPaths.h) reports it.
class COrvFileStatus
{
public:
    // Attribute bits.
    enum : unsigned char
    {
        attrReadOnly = 0x01,
        attrHidden = 0x02,
        attrSystem = 0x04,
        attrDirectory = 0x10,
        attrArchive = 0x20,
    };

    COrvFileStatus() = default;
    virtual ~COrvFileStatus() = default;

    // UTC; the creation time is the birth time where the file system keeps
    // one, else the last-write time.
    COrvTime m_oCreated;
    COrvTime m_oLastWritten;
    COrvTime m_oLastAccessed;
    std::string m_sText;
    uint64_t m_uSize = 0;
    unsigned char m_uAttributes = 0;
};
