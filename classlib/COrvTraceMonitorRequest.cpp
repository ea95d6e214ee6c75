#include "COrvTraceMonitorRequest.h"

#include "COrvTraceMonitorPacket.h"

namespace
{
// Reads up to count pairs, stopping at the first that is not there whole; a
// count that the bytes present cannot hold only reads what is there. A
// negative count, or one over the table's bound, is refused.
bool ReadIdFilters(COrvTraceMonitorPacket& packet, COrvTraceMonitorRequest& request)
{
    int32_t iCount = 0;
    if (!packet.ReadInt(iCount))
    {
        return false;
    }
    if (iCount < 0 || static_cast<std::size_t>(iCount) > COrvTraceMonitorRequest::MaxFilterEntries)
    {
        request.refused = true;
        return true;
    }
    for (int32_t i = 0; i < iCount; ++i)
    {
        int32_t iId = 0;
        int32_t iMask = 0;
        if (packet.Remaining() < 8 || !packet.ReadInt(iId) || !packet.ReadInt(iMask))
        {
            break;
        }
        request.idFilters.emplace_back(iId, static_cast<unsigned>(iMask));
    }
    return true;
}

bool ReadNameFilter(COrvTraceMonitorPacket& packet, COrvTraceMonitorRequest& request)
{
    int32_t iMask = 0;
    if (!packet.ReadString(request.className) || !packet.ReadInt(iMask))
    {
        return false;
    }
    request.refused = request.className.size() > COrvTraceMonitorRequest::MaxClassNameLength;
    request.mask = static_cast<unsigned>(iMask);
    return true;
}
} // namespace

bool COrvTraceMonitorRequest::Decode(COrvTraceMonitorPacket& packet, COrvTraceMonitorRequest& request)
{
    if (!packet.IsValid())
    {
        return false;
    }
    request.command = packet.GetCommand();
    int32_t iValue = 0;
    switch (request.command)
    {
    case MONITOR_LOGIN:
        return packet.ReadString(request.user) && packet.ReadString(request.password);
    case MONITOR_START:
    case MONITOR_STOP:
    case MONITOR_APPLICATION_INFO:
    case MONITOR_CLIENT_LIST:
        return true;
    case MONITOR_SET_ID_FILTERS:
        return ReadIdFilters(packet, request);
    case MONITOR_SET_NAME_FILTER:
        return ReadNameFilter(packet, request);
    case MONITOR_CLIENT_NAME:
        return packet.ReadInt(request.clientId);
    case MonitorReply(MONITOR_TRACE_LINE):
        // The acknowledgement's value is not used, but it must be there.
        return packet.ReadInt(iValue);
    default:
        return false;
    }
}
