#pragma once

#include "CHexTextReader.h"

// Intel HEX: data (00), end of file (01), extended segment (02) and linear
// (04) address, start segment (03) and start linear (05) address. The min
// address of the image is the lowest base that an address record set, base 0
// counted where data came before the first of them (0 without one), and never
// above the lowest data address; the end record does not end reading.
class CIntelHexReader : public CHexTextReader
{
protected:
    int ParseLine(std::string_view line, bool lineEnd, CHexByteMap& map, CHexfile& model,
                  std::string& errorText) override;
    size_t TakeRecord(std::string_view text, CHexByteMap& map) override;
    void Complete(CHexfile& model) override;
    bool IsSkipped(std::string_view line) const override;

private:
    uint32_t m_uBase = 0;
    bool m_bBaseSeen = false;
    uint32_t m_uLowestBase = 0;
};
