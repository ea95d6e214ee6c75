#pragma once

#include <memory>

#include "CHexReader.h"
#include "CHexWriter.h"

// One row of the table of file formats.
struct HexFormat
{
    int code;
    // First character of a file in this format; 0 for binary, which takes
    // every file that no other row claims.
    char leadIn;
    // Shown in the info text; null shows as "undefined".
    const char* name;
    std::unique_ptr<CHexReader> (*createReader)();
    std::unique_ptr<CHexWriter> (*createWriter)();
};

// Null for a code that is no format.
const HexFormat* FindHexFormat(int code);
// The format of a file that starts with first.
const HexFormat& DetectHexFormat(char first);
