#pragma once

#include "CHexReader.h"

// A raw binary file becomes one block at address 0.
class CBinaryReader : public CHexReader
{
public:
    int Read(CHexInput& input, CHexfile& model, std::string& errorText) override;
};
