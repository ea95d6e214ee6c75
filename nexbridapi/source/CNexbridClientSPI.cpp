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
    detail << ", SignalLevel=" << static_cast<char>(signalLevel) << ", AuXVoltage=" << static_cast<char>(auxVoltage)
           << ", ClockMode=" << static_cast<char>(clockMode) << ", Baudrate=" << baudrate;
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
    const int result = Transact(CommandGetGlobals, {}, reply);
    if (result != NexbridResult::Ok || reply->GetData().size() < 1 + GlobalsSize)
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
    // The received bytes are handed over whatever the return code says.
    size_t count = 0;
    if (reply && reply->GetData().size() > 1)
    {
        const std::string& received = reply->GetData();
        count = std::min(received.size() - 1, static_cast<size_t>(rxLength));
        if (count > 0)
            std::memcpy(rx, received.data() + 1, count);
    }
    // A reply shorter than the transfer would leave the caller's own bytes in
    // rx, which a read would take for memory contents.
    if (result == NexbridResult::Ok && count < static_cast<size_t>(rxLength))
        result = NexbridResult::InvalidConfirmation | (GetDeviceType() & 0xFF) << 8;
    return result;
}
