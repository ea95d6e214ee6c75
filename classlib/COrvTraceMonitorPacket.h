#pragma once

#include <cstdint>

#include "COrvFrame.h"

// Command codes of the trace monitor protocol: requests 0x0100nn00, and
// replies 0x0200nn00 with the nn of their request. The trace line goes the
// other way: the program sends it, the monitor acknowledges it.
enum MonitorCommand : int32_t
{
    MONITOR_LOGIN = 0x01000100,
    MONITOR_START = 0x01000200,
    MONITOR_STOP = 0x01000300,
    MONITOR_APPLICATION_INFO = 0x01000400,
    MONITOR_TRACE_LINE = 0x01000500,
    MONITOR_SET_ID_FILTERS = 0x01000600,
    MONITOR_CLIENT_LIST = 0x01000700,
    MONITOR_SET_NAME_FILTER = 0x01000800,
    MONITOR_CLIENT_NAME = 0x01000900,
    MONITOR_REPLY = 0x01000000,
};

// The reply code of a request code.
constexpr int32_t MonitorReply(int32_t request)
{
    return request + MONITOR_REPLY;
}

// A monitor frame whose payload begins with a command code; its cursor
// starts after the code.
class COrvTraceMonitorPacket : public COrvFrame
{
public:
    static constexpr uint32_t StartMagic = 0x65666665;
    static constexpr uint32_t EndMagic = 0x66656566;

    COrvTraceMonitorPacket(const char* bytes, std::size_t count);
    // An empty packet with that command code to build.
    explicit COrvTraceMonitorPacket(int32_t command);

    // A valid frame whose code is 0 or one of the protocol's.
    bool IsValid() const override;
    void ResetCursor() override { m_iCursor = 4; }

    // The code, or 0 when the payload is shorter than one.
    int32_t GetCommand() const;
};
