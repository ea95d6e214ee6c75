#pragma once

#include "CHexWriter.h"

// Motorola S-records of up to 16 bytes from each block start, each S1, S2 or
// S3 as its address needs; no header, count or termination record.
class CSRecordWriter : public CHexWriter
{
public:
    void WriteTo(const CHexfile& model, CHexOutput& output) override;
};
