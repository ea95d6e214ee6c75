/*
 * Reads Motorola S-record text into a byte map. TakeRecord takes one whole, well-formed S1, S2 or
 * S3 record from the start of the text and returns the characters it used, its line end included,
 * or 0 where it cannot. ParseLine checks one line, stores the bytes of data records and rejects
 * malformed or unsupported lines with a result code. Complete sets the model's address range from
 * its blocks once reading ends.
 */
#include "CSRecordReader.h"

#include <libintl.h>

#include <cctype>

#include "CHexByteMap.h"
#include "CHexfile.h"

namespace
{
// A line shorter than this, its line end counted, cannot be a record.
constexpr size_t MinLineLength = 8;
constexpr size_t CountPosition = 2;
constexpr size_t AddressPosition = 4;
} // namespace

size_t CSRecordReader::TakeRecord(std::string_view text, CHexByteMap& map)
{
    if (text.size() < MinLineLength || text[0] != 'S' || text[1] < '1' || text[1] > '3')
        return 0;
    // count and address, the lowest byte first
    const uint32_t addressBytes = static_cast<uint32_t>(text[1] - '0') + 1;
    uint64_t header;
    uint32_t sum;
    // Count and address are decoded in one call; the count must at least cover the address and the
    // checksum byte.
    if (!HexDigits::DecodeFew(text.data() + CountPosition, 1 + addressBytes, header, sum) ||
        (header & 0xFF) < addressBytes + 1)
        return 0;
    const uint32_t count = header & 0xFF;
    uint32_t address = 0;
    for (uint32_t i = 1; i <= addressBytes; ++i)
        address = address << 8 | (header >> 8 * i & 0xFF);
    // The count covers address, data and checksum, so the checksum starts count - 1 bytes after
    // the address: S1 count 0x13 puts it at 4 + 36 = 40.
    const size_t checksumPosition = AddressPosition + 2 * (count - 1);
    const size_t taken = WithLineEnd(text, checksumPosition + 2);
    uint64_t checksum;
    uint32_t checksumSum;
    uint32_t dataSum;
    if (taken == 0 || !HexDigits::DecodeFew(text.data() + checksumPosition, 1, checksum, checksumSum) ||
        !StoreSound(map, address, text.data() + AddressPosition + 2 * addressBytes, count - addressBytes - 1, dataSum))
        return 0;
    // Every byte of a sound record, its checksum included, adds up to 0xFF.
    return ((sum + dataSum + checksumSum) & 0xFF) == 0xFF ? taken : 0;
}

int CSRecordReader::ParseLine(std::string_view line, bool lineEnd, CHexByteMap& map, CHexfile& model,
                              std::string& errorText)
{
    // The line end counts toward the minimum length as MinLineLength does.
    if (line.empty() || line[0] != 'S' || line.size() + (lineEnd ? 1 : 0) < MinLineLength)
        return Reject(CHexfile::resultFormat, line, lineEnd, errorText);
    const bool typeDigit = line[1] >= '0' && line[1] <= '9';
    const int type = line[1] - '0';
    // A type character that is no digit, S4 and S6 are refused; an unprintable type character is
    // noted as '.'.
    if (!typeDigit || type == 4 || type == 6)
    {
        NoteUnsupported({'S', std::isprint(static_cast<unsigned char>(line[1])) ? line[1] : '.'});
        return Reject(CHexfile::resultRecordType, line, lineEnd, errorText);
    }
    switch (type)
    {
    case 1:
    case 2:
    case 3:
        break;
    // S5 is accepted with a warning and stores nothing; S0, S7, S8 and S9 are passed over at debug
    // level.
    case 5:
        model.Trace(TRACE_WARNING, [&](std::ostream& text) { text << "Not supported S-record format: " << line; });
        return CHexfile::resultOk;
    default:
        model.Trace(TRACE_DEBUG,
                    [&](std::ostream& text) { text << "Ignored S-record format: " << line << ORV_TRACE_LOCATION; });
        return CHexfile::resultOk;
    }

    // count covers the address (type + 1 bytes), the data and the checksum.
    const uint32_t count = HexValue(line, CountPosition, 2);
    // The line must hold all the digits its count promises.
    if (line.size() < AddressPosition + 2 * count)
        return Reject(CHexfile::resultFormat, line, lineEnd, errorText,
                      gettext("Invalid format in data line (line length): "));
    // The count must cover type + 1 address bytes and the checksum, and anything after the
    // checksum must be blank.
    if (count < static_cast<uint32_t>(type) + 2 || !IsBlankFrom(line, AddressPosition + 2 * count))
        return Reject(CHexfile::resultFormat, line, lineEnd, errorText);

    const int addressDigits = 2 * type + 2;
    const uint32_t address = HexValue(line, AddressPosition, addressDigits);
    // Address bytes above the record's width are 0, so adding all four is right for S1 and S2 as
    // well.
    uint32_t sum = count + (address >> 24) + ((address >> 16) & 0xFF) + ((address >> 8) & 0xFF) + (address & 0xFF);
    const size_t dataPosition = AddressPosition + addressDigits;
    // An S2 record with count 0x14 holds 20 - 2 - 2 = 16 data bytes.
    const uint32_t dataCount = count - type - 2;
    const size_t checksumPosition = dataPosition + 2 * dataCount;
    // Bytes are stored before the checksum is compared, so a record that fails it has still put
    // its bytes in the map.
    sum += StoreBytes(map, address, line.data() + dataPosition, dataCount);

    // The checksum is the ones' complement of the sum's low byte.
    if ((0xFF - (sum & 0xFF)) == HexValue(line, checksumPosition, 2))
        return CHexfile::resultOk;
    return Reject(CHexfile::resultChecksum, line, lineEnd, errorText);
}

void CSRecordReader::Complete(CHexfile& model)
{
    model.RecalcMinMax();
}
