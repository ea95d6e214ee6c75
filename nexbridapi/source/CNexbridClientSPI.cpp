#include "CNexbridClientSPI.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace
{
constexpr size_t GlobalsSize = 7;
} // namespace

CNexbridClientSPI::CNexbridClientSPI(int timeoutMs) : CNexbridClient(NexbridSPI, timeoutMs) {}

void CNexbridClientSPI::SetName(const char* name)
{
    m_oTrace.SetInstanceName(name);
    CNexbridClient::SetName(name);
}

CNexbridClientSPI::~CNexbridClientSPI()
{
    ShutDownConnection();
}

int CNexbridClientSPI::Open()
{
    return CNexbridClient::Open();
}

int CNexbridClientSPI::SetGlobals(uint32_t baudrate, uint8_t signalLevel, uint8_t auxVoltage, uint8_t clockMode)
{
    std::ostringstream detail;
    // Numbers: the panel sends 0 to 3, which as characters would end the line
    // or put control characters into the log.
    detail << ", SignalLevel=" << unsigned{signalLevel} << ", AuXVoltage=" << unsigned{auxVoltage}
           << ", ClockMode=" << unsigned{clockMode} << ", Baudrate=" << baudrate;
    TraceRequest(m_oTrace, TRACE_INFO, "SET_GLOBALS", detail.str());
    std::string data = IntToBytes(baudrate);
    data += static_cast<char>(signalLevel);
    data += static_cast<char>(auxVoltage);
    data += static_cast<char>(clockMode);
    std::unique_ptr<CNexbridTelegram> reply;
    return Transact(CommandSetGlobals, data, reply);
}

int CNexbridClientSPI::ConnectAndSetGlobals(const char* address, uint16_t port, uint32_t baudrate, uint8_t signalLevel,
                                            uint8_t auxVoltage, uint8_t clockMode)
{
    const int result = ConnectAndOpen(address, port);
    return result != NexbridResult::Ok ? result : SetGlobals(baudrate, signalLevel, auxVoltage, clockMode);
}

int CNexbridClientSPI::GetGlobals(uint32_t* baudrate, uint8_t* signalLevel, uint8_t* auxVoltage, uint8_t* clockMode)
{
    TraceRequest(m_oTrace, TRACE_INFO, "GET_GLOBALS");
    std::unique_ptr<CNexbridTelegram> reply;
    const int result = Transact(CommandGetGlobals, {}, reply, GlobalsSize);
    if (result != NexbridResult::Ok)
        return result;
    const std::string& data = reply->GetData();
    if (baudrate != nullptr)
        *baudrate = IntFromBytes(data, 1);
    if (signalLevel != nullptr)
        *signalLevel = static_cast<uint8_t>(data[5]);
    if (auxVoltage != nullptr)
        *auxVoltage = static_cast<uint8_t>(data[6]);
    if (clockMode != nullptr)
        *clockMode = static_cast<uint8_t>(data[7]);
    return result;
}

int CNexbridClientSPI::DataReq(const char* tx, int txLength, char* rx, int rxLength)
{
    TraceRequest(m_oTrace, TRACE_DEBUG, "DATA REQ");
    if (txLength < 0 || rxLength < 0 || std::max(txLength, rxLength) > MaxTransferSize ||
        (tx == nullptr && txLength > 0) || (rx == nullptr && rxLength > 0))
        return NexbridResult::InvalidParameter;

    // Only a transfer longer than tx needs a padded copy.
    std::string padded;
    std::string_view data(tx, static_cast<size_t>(txLength));
    if (rxLength > txLength)
    {
        padded.assign(static_cast<size_t>(rxLength), '\0');
        if (txLength > 0)
            std::memcpy(padded.data(), tx, static_cast<size_t>(txLength));
        data = padded;
    }
    std::unique_ptr<CNexbridTelegram> reply;
    int result = Transact(CommandDataReq, data, reply);
    const size_t received = reply && !reply->GetData().empty() ? reply->GetData().size() - 1 : 0;
    // One received byte per byte clocked out, or none at all for a transfer
    // that reads nothing. Fewer would leave the caller's own bytes in rx, more
    // would shift every byte after the stray one: a read would take either for
    // memory contents.
    if (received != data.size() && (received > 0 || rxLength > 0))
    {
        if (result == NexbridResult::Ok)
            result = NexbridResult::InvalidConfirmation | (GetDeviceType() & 0xFF) << 8;
        return result;
    }
    // The received bytes are handed over whatever the return code says.
    const size_t count = std::min(received, static_cast<size_t>(rxLength));
    if (count > 0)
        std::memcpy(rx, reply->GetData().data() + 1, count);
    return result;
}
