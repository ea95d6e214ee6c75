#pragma once

#include <string>

class CHexfile;
class COrvFile;

// Reads one file format into a memory image.
class CHexReader
{
public:
    virtual ~CHexReader() = default;

    // Reads file from its start; the blocks read replace those of model.
    // Returns 0 or a result code of CHexfile::Load; the text of the last
    // failing line is left in errorText.
    virtual int Read(COrvFile& file, CHexfile& model, std::string& errorText) = 0;
};
