#pragma once

#include "CHexTextReader.h"

// Motorola S-records: S1, S2 and S3 data records are stored; S0, S5 and the
// S7, S8, S9 termination records are ignored; S4 and S6 are refused. The
// image's address range follows its blocks.
class CSRecordReader : public CHexTextReader
{
protected:
    int ParseLine(std::string_view line, bool lineEnd, CHexByteMap& map, CHexfile& model,
                  std::string& errorText) override;
    size_t TakeRecord(std::string_view text, CHexByteMap& map) override;
    void Complete(CHexfile& model) override;
};
