#pragma once

#include "CHexWriter.h"

// Intel HEX: data records of up to 16 bytes from each block start, an
// extended linear address record whenever the upper 16 address bits change
// (none for an image below 64 KiB), and one end record.
class CIntelHexWriter : public CHexWriter
{
public:
    void WriteTo(const CHexfile& model, CHexOutput& output) override;
};
