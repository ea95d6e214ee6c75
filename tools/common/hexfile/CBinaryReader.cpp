#include "CBinaryReader.h"

#include <algorithm>
#include <limits>

#include "CHexfile.h"
#include "COrvFile.h"

int CBinaryReader::Read(COrvFile& file, CHexfile& model, std::string&)
{
    // A block holds at most 4 GiB - 1 bytes; a larger file cannot be an
    // image and is refused rather than cut.
    const int64_t size = file.GetLength();
    if (size < 0 || size > std::numeric_limits<uint32_t>::max() || file.SeekToBegin() != 0)
        return CHexfile::resultOpenFailed;

    auto block = std::make_unique<CHexBlock>();
    block->SetLength(static_cast<uint32_t>(size));
    constexpr int64_t Chunk = 1 << 30;
    int64_t done = 0;
    while (done < size)
    {
        const int want = static_cast<int>(std::min(Chunk, size - done));
        const int errorBefore = file.GetLastError();
        const int count = file.Read(block->GetData() + done, want);
        if (file.GetLastError() != errorBefore)
            return CHexfile::resultOpenFailed;
        done += count;
        if (count < want)
            break;
    }
    // A file that shrank while it was read keeps what was there.
    block->SetLength(static_cast<uint32_t>(done));
    model.Clear();
    model.AddBlock(std::move(block));
    return CHexfile::resultOk;
}
