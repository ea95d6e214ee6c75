/*
 * Both constructors leave the cursor past the four-byte command code, and IsValid admits only code
 * 0 or a request or reply code numbered 1 to 9.
 */
#include "COrvTraceMonitorPacket.h"

COrvTraceMonitorPacket::COrvTraceMonitorPacket(const char* bytes, std::size_t count)
    : COrvFrame(StartMagic, EndMagic, bytes, count)
{
    COrvTraceMonitorPacket::ResetCursor();
}

COrvTraceMonitorPacket::COrvTraceMonitorPacket(int32_t command) : COrvFrame(StartMagic, EndMagic)
{
    AppendInt(command);
    COrvTraceMonitorPacket::ResetCursor();
}

bool COrvTraceMonitorPacket::IsValid() const
{
    if (!COrvFrame::IsValid())
    {
        return false;
    }
    const int32_t iCommand = GetCommand();
    if (iCommand == 0)
    {
        return true;
    }
    // 0x0100nn00 or 0x0200nn00 with nn from 01 to 09.
    const int32_t iKind = iCommand & ~0x0000FF00;
    // For 0x01000500 the kind is 0x01000000 and the number is 5, so it passes; 0x01000A00 fails
    // with number 10.
    const int32_t iNumber = (iCommand >> 8) & 0xFF;
    return (iKind == 0x01000000 || iKind == 0x02000000) && iNumber >= 1 && iNumber <= 9;
}

int32_t COrvTraceMonitorPacket::GetCommand() const
{
    return GetPayload().size() >= 4 ? GetInt(GetPayload().data()) : 0;
}
