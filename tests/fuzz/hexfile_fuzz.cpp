// Arbitrary file contents through CHexfile::Load with detection and with
// every forced format; whatever loads is dumped, summarised and must come
// back unchanged through the Intel HEX and S-record writers.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "CHexDumpText.h"
#include "CHexfile.h"
#include "FuzzScratch.h"

namespace
{
bool SameBlocks(const CHexfile& a, const CHexfile& b)
{
    const CHexBlockList& left = a.GetBlocks();
    const CHexBlockList& right = b.GetBlocks();
    if (left.size() != right.size())
        return false;
    for (size_t i = 0; i < left.size(); ++i)
    {
        if (left[i]->GetStart() != right[i]->GetStart() || left[i]->GetLength() != right[i]->GetLength() ||
            !std::equal(left[i]->GetData(), left[i]->GetData() + left[i]->GetLength(), right[i]->GetData()))
            return false;
    }
    return true;
}

// An image without blocks saves as an empty S-record file, which reads as
// "no data"; it has nothing to lose.
void RoundTrip(CHexfile& image, const std::string& path)
{
    if (image.GetBlocks().empty())
        return;
    for (int format : {CHexfile::formatIntel, CHexfile::formatSRecord})
    {
        if (image.Save(path.c_str(), format) != CHexfile::resultOk)
        {
            std::fprintf(stderr, "save in format %d failed: %s\n", format, image.GetErrorText().c_str());
            abort();
        }
        CHexfile loaded;
        const int result = loaded.Load(path.c_str(), CHexfile::formatUndefined);
        if (result != CHexfile::resultOk || !SameBlocks(image, loaded))
        {
            std::fprintf(stderr, "round trip through format %d: result %d, %s\n", format, result,
                         loaded.GetErrorText().c_str());
            abort();
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input = FuzzScratch().File("input");
    const std::string output = FuzzScratch().File("output");
    WriteFuzzInput(input, data, size);

    for (int format :
         {CHexfile::formatUndefined, CHexfile::formatIntel, CHexfile::formatSRecord, CHexfile::formatBinary, 7})
    {
        CHexfile image;
        const int result = image.Load(input.c_str(), format);
        switch (result)
        {
        case CHexfile::resultOk:
            // A loaded image holds data.
            if (image.GetBlocks().empty())
                abort();
            break;
        case CHexfile::resultFormat:
        case CHexfile::resultChecksum:
        case CHexfile::resultRecordType:
            break;
        case CHexfile::resultNoData:
            // An empty file, or lines without a data byte.
            if (!image.GetBlocks().empty())
                abort();
            continue;
        default:
            abort();
        }
        (void)image.GetInfo();
        (void)CHexDumpText::Dump(image, 16, image.GetMinAddress(), image.GetMinAddress() + 255);
        RoundTrip(image, output);
    }
    return 0;
}
