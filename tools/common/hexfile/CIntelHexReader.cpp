#include "CIntelHexReader.h"

#include <algorithm>

#include "CHexByteMap.h"
#include "CHexfile.h"

namespace
{
// ":" count(2) offset(4) type(2) ... checksum(2)
constexpr size_t MinRecordLength = 11;
constexpr size_t DataPosition = 9;
} // namespace

size_t CIntelHexReader::TakeRecord(std::string_view text, CHexByteMap& map)
{
    if (text.size() < MinRecordLength || text[0] != ':')
        return 0;
    // count, offset and type, the lowest byte first
    uint64_t header;
    uint32_t sum;
    if (!HexDigits::DecodeFew(text.data() + 1, 4, header, sum) || (header >> 24) != 0x00)
        return 0;
    const uint32_t count = header & 0xFF;
    const uint32_t offset = (header & 0xFF00) | (header >> 16 & 0xFF);
    const size_t checksumPosition = DataPosition + 2 * count;
    const size_t taken = WithLineEnd(text, checksumPosition + 2);
    uint64_t checksum;
    uint32_t checksumSum;
    uint32_t dataSum;
    if (taken == 0 || !HexDigits::DecodeFew(text.data() + checksumPosition, 1, checksum, checksumSum) ||
        !StoreSound(map, m_uBase + offset, text.data() + DataPosition, count, dataSum))
        return 0;
    // Every byte of a sound record, its checksum included, adds up to 0.
    return ((sum + dataSum + checksumSum) & 0xFF) == 0 ? taken : 0;
}

bool CIntelHexReader::IsSkipped(std::string_view line) const
{
    return (!line.empty() && line[0] == ';') || IsBlank(line);
}

int CIntelHexReader::ParseLine(std::string_view line, bool lineEnd, CHexByteMap& map, CHexfile&, std::string& errorText)
{
    if (line.empty() || line[0] != ':' || line.size() < MinRecordLength)
        return Reject(CHexfile::resultFormat, line, lineEnd, errorText);

    const uint32_t type = HexValue(line, 7, 2);
    const uint32_t count = HexValue(line, 1, 2);
    const size_t checksumPosition = DataPosition + 2 * count;
    if (line.size() < checksumPosition + 2)
        return Reject(CHexfile::resultFormat, line, lineEnd, errorText);
    if (!IsBlankFrom(line, checksumPosition + 2))
        return Reject(CHexfile::resultFormat, line, lineEnd, errorText);

    const uint32_t offset = HexValue(line, 3, 4);
    uint32_t sum = count + (offset >> 8) + (offset & 0xFF) + type;
    // Fields of the address records must lie inside the line as well.
    const auto needs = [&](size_t digits) { return line.size() >= DataPosition + digits; };
    switch (type)
    {
    case 0x00:
        // No wrap at 64 KiB; the address wraps at 4 GiB. Bytes are stored
        // before the checksum is known, so a bad record still contributes.
        sum += StoreBytes(map, offset + m_uBase, line.data() + DataPosition, count);
        break;
    case 0x01:
        break;
    case 0x02:
    case 0x04:
    {
        if (!needs(4))
            return Reject(CHexfile::resultFormat, line, lineEnd, errorText);
        const uint32_t value = HexValue(line, DataPosition, 4);
        sum += (value >> 8) + (value & 0xFF);
        m_uBase = type == 0x02 ? value << 4 : value << 16;
        // Data read before the first base record lies at base 0.
        const uint32_t lowest = m_bBaseSeen ? m_uLowestBase : map.IsEmpty() ? m_uBase : 0;
        m_uLowestBase = std::min(lowest, m_uBase);
        m_bBaseSeen = true;
        break;
    }
    case 0x03:
    case 0x05:
        // Start addresses (CS:IP or linear) mean nothing for a memory image,
        // but toolchains write them, objcopy 03 beside its segment records.
        if (!needs(8))
            return Reject(CHexfile::resultFormat, line, lineEnd, errorText);
        for (size_t i = 0; i < 4; ++i)
            sum += HexValue(line, DataPosition + 2 * i, 2);
        break;
    default:
        NoteUnsupported({HexDigitsUpper[type >> 4], HexDigitsUpper[type & 0xF]});
        return Reject(CHexfile::resultRecordType, line, lineEnd, errorText);
    }

    if (((256 - (sum & 0xFF)) & 0xFF) == HexValue(line, checksumPosition, 2))
        return CHexfile::resultOk;
    return Reject(CHexfile::resultChecksum, line, lineEnd, errorText);
}

void CIntelHexReader::Complete(CHexfile& model)
{
    if (!m_bBaseSeen)
        return;
    // Never above the lowest data address, also where addresses wrapped at 4 GiB; the
    // blocks are in ascending order.
    const CHexBlockList& blocks = model.GetBlocks();
    model.SetMinAddress(blocks.empty() ? int64_t{m_uLowestBase}
                                       : std::min(int64_t{m_uLowestBase}, blocks.front()->GetStart()));
}
