#pragma once

#include "CHexWriter.h"

// Raw binary: a single block as its bytes alone; several blocks as one flat
// image from address 0 to the max address, gaps filled with 0x00, later
// blocks of the list over earlier ones.
class CBinaryWriter : public CHexWriter
{
public:
    // Far beyond any memory of the catalogue; a max address near 4 GiB would
    // otherwise mean a flat image of gigabytes of mostly zeros.
    static constexpr int64_t MaxImageSize = 256 << 20;

    bool CanWrite(const CHexfile& model) const override;
    void WriteTo(const CHexfile& model, CHexOutput& output) override;
};
