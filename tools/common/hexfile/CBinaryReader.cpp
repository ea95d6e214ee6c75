#include "CBinaryReader.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "CHexBlock.h"
#include "CHexfile.h"
#include "COrvFile.h"

int CBinaryReader::Read(COrvFile& file, CHexfile& model, std::string&)
{
    if (!m_sHead.empty())
        return ReadStream(file, model);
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

int CBinaryReader::ReadStream(COrvFile& file, CHexfile& model)
{
    // A pipe tells no size: it is read to its end, within what one block holds.
    std::vector<uint8_t> data(m_sHead.begin(), m_sHead.end());
    std::vector<uint8_t> chunk(64 << 10);
    for (;;)
    {
        const int errorBefore = file.GetLastError();
        const int count = file.Read(chunk.data(), static_cast<int>(chunk.size()));
        if (file.GetLastError() != errorBefore)
            return CHexfile::resultOpenFailed;
        if (count <= 0)
            break;
        if (data.size() + static_cast<size_t>(count) > std::numeric_limits<uint32_t>::max())
            return CHexfile::resultOpenFailed;
        data.insert(data.end(), chunk.begin(), chunk.begin() + count);
    }
    model.Clear();
    model.AddBlock(std::make_unique<CHexBlock>(0, std::move(data)));
    return CHexfile::resultOk;
}
