#pragma once

#include "CHexReader.h"

// A raw binary file becomes one block at address 0.
class CBinaryReader : public CHexReader
{
public:
    int Read(COrvFile& file, CHexfile& model, std::string& errorText) override;

private:
    // A file without a size, read to its end after the head.
    int ReadStream(COrvFile& file, CHexfile& model);
};
