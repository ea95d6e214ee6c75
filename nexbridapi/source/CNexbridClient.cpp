/*
 * Sends request telegrams to the gateway over one connection and pairs each with its confirmation
 * by telegram number. A command such as Info or ReadDigital goes through Transact, which numbers
 * the request under the request mutex. Request then sends it via SendTelegram and
 * WaitForConfirmation sleeps on the confirmation event. On the connection's read thread,
 * OnDataReceived parses each frame, files each confirmation in a map keyed by number together with
 * the connection's block count, and signals the event; TakeConfirmation removes the entry. The map
 * and its mutex, the event and the abandon flag are shared by the two threads. Connect must
 * succeed before Open and the commands can be answered.
 */
#include "CNexbridClient.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>

#include "COrvLock.h"
#include "OrvStrings.h"

namespace
{
// Low byte of a generic command; GenericCommand puts the device type above it, so device type 7
// with OperationInfo gives 0x0709.
enum GenericOperation : uint8_t
{
    OperationOpen = 0x01,
    OperationClose = 0x02,
    OperationInfo = 0x09,
    OperationStatus = 0x0A,
    OperationReadDigital = 0x40,
    OperationWriteDigital = 0x41,
};

// The INFO fields the system shows end with the MAC address; the device type after it
// keeps the record's preset when it does not come.
constexpr size_t InfoShownBytes = NexbridDeviceInfo::MacOffset + NexbridDeviceInfo::MacSize;

// One request is outstanding at a time, so anything beyond a few filed
// confirmations is stale; the bound keeps a flooding peer from growing the
// map without limit.
constexpr size_t MaxFiledConfirmations = 64;
// A confirmation over a fast link comes sooner than a sleeping thread can be
// woken for it. While polling finds the confirmations, the requester polls this
// long first, yielding the processor to the read thread, before it sleeps on
// the event. Once PollMisses polls in a row found none, only every
// PollProbe-th request polls, so that a slow gateway costs next to no polling.
constexpr auto PollTime = std::chrono::microseconds(50);
constexpr unsigned PollMisses = 4;
// Because of the short-circuit in WaitForConfirmation, the unpolled count only advances once
// PollMisses is reached; after that, the 64th, 128th and later requests poll again.
constexpr unsigned PollProbe = 64;

// Both line counts -1, so every line of the bytes is dumped.
std::string DumpOf(const std::string& bytes)
{
    return HexDump(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), -1, -1);
}
} // namespace

// Drops the leading return-code byte: data 0x00 'A' 'B' gives "AB". Empty data gives "".
std::string ConfirmationPayload(const CNexbridTelegram& confirmation)
{
    const std::string& data = confirmation.GetData();
    return data.empty() ? std::string() : data.substr(1);
}

// The owner is set here, before any connect, so that the connection's notifications reach this
// client.
CNexbridClient::CNexbridClient(int deviceType, int timeoutMs) : m_iTimeoutMs(timeoutMs), m_iDeviceType(deviceType)
{
    m_oTCPIPConnection.SetOwner(this);
    m_oTCPIPConnection.SetFraming(2, 1);
}

// The connection's trace name is composed from m_oTrace only after its instance name is set.
void CNexbridClient::SetName(const char* name)
{
    m_oTrace.SetInstanceName(name);
    m_oTCPIPConnection.SetName(COrvTrace::ComposeTraceName("m_oTCPIPConnection", &m_oTrace).c_str());
}

CNexbridClient::~CNexbridClient()
{
    ShutDownConnection();
}

// Disconnect runs only on a live connection, but the connection's threads are stopped in every
// state.
void CNexbridClient::ShutDownConnection()
{
    if (IsConnected())
        Disconnect();
    m_oTCPIPConnection.StopConnection();
}

// Shifts a failing connection result above the 16 bits the device codes use: result 3 gives
// 0x30000.
int CNexbridClient::MapConnectionResult(int result)
{
    return result == TCPIP_RESULT_OK ? NexbridResult::Ok : result << 16;
}

// Port 0 picks the device type's port: type 7 gives 4999 + 7 = 5006. ConnectToServer only starts
// the attempt, and AwaitConnection waits for it at most the client's time-out.
int CNexbridClient::Connect(const char* address, uint16_t port, int connectionType)
{
    if (port == 0)
        port = DefaultPort(m_iDeviceType);
    const int started = MapConnectionResult(m_oTCPIPConnection.ConnectToServer(address, port, -2, connectionType));
    if (started != NexbridResult::Ok)
        return started;
    // Waits that were abandoned before the attempt began end it here; later, AbandonWaits
    // ends it itself.
    if (m_bWaitsAbandoned)
        m_oTCPIPConnection.AbandonAttempt();
    return MapConnectionResult(m_oTCPIPConnection.AwaitConnection(m_iTimeoutMs));
}

int CNexbridClient::ConnectAndOpen(const char* address, uint16_t port)
{
    const int result = Connect(address, port);
    return result != NexbridResult::Ok ? result : Open();
}

int CNexbridClient::Disconnect()
{
    return MapConnectionResult(m_oTCPIPConnection.Disconnect(m_iTimeoutMs));
}

int CNexbridClient::GetState() const
{
    return m_oTCPIPConnection.GetState();
}

std::string CNexbridClient::GetAddress() const
{
    return m_oTCPIPConnection.GetAddress();
}

// Two DEBUG2 entries follow the send: the mapped send result, then a hex dump of the frame as
// sent.
int CNexbridClient::SendTelegram(const CNexbridTelegram& telegram)
{
    // Per thread, so that the frame buffer is reused without a lock.
    thread_local std::string frame;
    telegram.SerializeTo(frame);
    const int result =
        MapConnectionResult(m_oTCPIPConnection.Send(frame.data(), static_cast<int>(frame.size()), m_iTimeoutMs));
    if (COrvTraceServer* server = m_oTrace.IsEnabled(TRACE_DEBUG2))
    {
        std::ostringstream text;
        text << "data sended RC=" << result << ORV_TRACE_LOCATION;
        m_oTrace.Write(TRACE_DEBUG2, text, server);
    }
    if (COrvTraceServer* server = m_oTrace.IsEnabled(TRACE_DEBUG2))
    {
        std::ostringstream text;
        text << DumpOf(frame) << ORV_TRACE_LOCATION;
        m_oTrace.Write(TRACE_DEBUG2, text, server);
    }
    return result;
}

// The reply and the event are cleared before the send, so an earlier signal or reply cannot pass
// for this request's. No reply gives Timeout, or NotConnected when the link dropped. A reply with
// a bad check byte, or with a command other than the request's command plus the confirmation bit,
// is kept but reported as InvalidCheck or NotConfirmed.
int CNexbridClient::Request(const CNexbridTelegram& request, std::unique_ptr<CNexbridTelegram>& reply,
                            const int* timeoutMs)
{
    COrvLock requestLock(m_oRequestMutex);
    reply.reset();
    m_oConfirmationEvent.Reset();
    // A confirmation counts only when it came in a block received after the
    // request went out: what the gateway sent before, even in the segment of
    // the previous answer that the read thread may still be filing, answers
    // no request of ours.
    const uint64_t sentAfter = m_oTCPIPConnection.GetBlocksReceived();

    int result = SendTelegram(request);
    if (result == NexbridResult::Ok)
    {
        reply = WaitForConfirmation(request.GetNumber(), sentAfter, timeoutMs);
        if (!reply)
            result = IsConnected() ? NexbridResult::Timeout : NexbridResult::NotConnected;
        else if (!reply->VerifyCheck())
            result = NexbridResult::InvalidCheck;
        else if (reply->GetCommand() != (request.GetCommand() | CNexbridTelegram::ConfirmationBit))
            result = NexbridResult::NotConfirmed;
    }
    // Failures are traced with the code in hex, for example 0x40000 for a time-out.
    if (result != NexbridResult::Ok)
    {
        if (COrvTraceServer* server = m_oTrace.IsEnabled(TRACE_DEBUG2))
        {
            std::ostringstream text;
            text << GetErrorText(result) << ": 0x" << std::hex << result << ORV_TRACE_LOCATION;
            m_oTrace.Write(TRACE_DEBUG2, text, server);
        }
    }
    return result;
}

// A reply is copied even when the result is an error, as long as one came.
int CNexbridClient::RequestInto(const CNexbridTelegram& request, CNexbridTelegram& reply, const int* timeoutMs)
{
    std::unique_ptr<CNexbridTelegram> received;
    const int result = Request(request, received, timeoutMs);
    if (received)
        reply.CopyFrom(*received);
    return result;
}

// Each pass first checks the event without blocking. While polling it then yields until pollEnd; a
// default time_point lies in the past, so a request that does not poll skips this step. After that
// it blocks for the remaining milliseconds. A signal can come from another number, a stale
// confirmation, a lost link or AbandonWaits. So after each wake it takes the confirmation, stops
// on a lost link, and otherwise recomputes the remaining time. A remaining time of 0 still allows
// one last non-blocking wait.
std::unique_ptr<CNexbridTelegram> CNexbridClient::WaitForConfirmation(uint16_t number, uint64_t sentAfter,
                                                                      const int* timeoutMs)
{
    using namespace std::chrono;
    const int timeout = timeoutMs != nullptr ? *timeoutMs : m_iTimeoutMs;
    const auto deadline = steady_clock::now() + milliseconds(timeout);
    std::unique_ptr<CNexbridTelegram> telegram;
    long long remaining = timeout;
    // Polls while fewer than PollMisses requests in a row missed, else on every PollProbe-th
    // request.
    const bool poll = m_uPollMisses < PollMisses || ++m_uRequestsUnpolled % PollProbe == 0;
    const auto pollEnd = poll ? steady_clock::now() + PollTime : steady_clock::time_point{};
    bool polled = false;
    while (!telegram && remaining >= 0 && !m_bWaitsAbandoned)
    {
        bool signalled = m_oConfirmationEvent.Wait(0);
        while (!signalled && steady_clock::now() < pollEnd)
        {
            sched_yield();
            signalled = m_oConfirmationEvent.Wait(0);
        }
        polled = polled || signalled;
        if (!signalled && !m_oConfirmationEvent.Wait(static_cast<int>(remaining)))
            break;
        telegram = TakeConfirmation(number, sentAfter);
        // A lost connection signals too: no confirmation can come any more.
        if (!telegram && !IsConnected())
            break;
        remaining = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    }
    // A confirmation taken after a signal that was found without blocking resets the misses, even
    // on a request that did not poll. A polling request that ended any other way counts one more
    // miss, up to PollMisses.
    if (polled && telegram)
        m_uPollMisses = 0;
    else if (poll && m_uPollMisses < PollMisses)
        ++m_uPollMisses;
    // Runs after every wait, so confirmations nobody claimed are dropped even when no request
    // matches them.
    PurgeConfirmations();
    return telegram;
}

// The flag is set before the signal, so a woken waiter sees it at the top of its loop and leaves.
void CNexbridClient::AbandonWaits()
{
    m_bWaitsAbandoned = true;
    m_oTCPIPConnection.AbandonAttempt();
    m_oConfirmationEvent.Signal();
}

// The entry is erased whether or not it is handed over, so a stale confirmation under the same
// number never answers a later request. With sentAfter 10, one filed at block 10 is dropped and
// one at block 11 is taken.
std::unique_ptr<CNexbridTelegram> CNexbridClient::TakeConfirmation(uint16_t number, uint64_t sentAfter)
{
    COrvLock lock(m_oConfirmationMutex);
    const auto it = m_oConfirmations.find(number);
    if (it == m_oConfirmations.end())
        return nullptr;
    std::unique_ptr<CNexbridTelegram> telegram =
        it->second->GetBlock() > sentAfter ? it->second->TakeTelegram() : nullptr;
    m_oConfirmations.erase(it);
    return telegram;
}

// m_iTimeoutMs / 100 seconds is ten times the time-out: 3000 ms gives 30 s. Below 100 ms the
// threshold is 0 s, so every confirmation filed before now goes.
void CNexbridClient::PurgeConfirmations()
{
    // Ten times the time-out: confirmations whose requester gave up long ago.
    const auto threshold = CNexbridConfirmation::Clock::now() - std::chrono::seconds(m_iTimeoutMs / 100);
    COrvLock lock(m_oConfirmationMutex);
    for (auto it = m_oConfirmations.begin(); it != m_oConfirmations.end();)
    {
        if (it->second->GetArrival() >= threshold)
        {
            ++it;
            continue;
        }
        if (COrvTraceServer* server = m_oTrace.IsEnabled(TRACE_DEBUG2))
        {
            std::ostringstream text;
            text << "deleting obsolete confirmation telegram from parter" << ORV_TRACE_LOCATION;
            m_oTrace.Write(TRACE_DEBUG2, text, server);
        }
        it = m_oConfirmations.erase(it);
    }
}

// The dump shows a valid telegram as it re-serializes and an invalid frame's raw bytes; a null
// frame or a negative size dumps nothing. Only valid telegrams are returned.
std::unique_ptr<CNexbridTelegram> CNexbridClient::ParseTelegram(const char* frame, int size)
{
    auto telegram = std::make_unique<CNexbridTelegram>();
    const bool valid = telegram->Parse(reinterpret_cast<const unsigned char*>(frame), size);
    if (COrvTraceServer* server = m_oTrace.IsEnabled(TRACE_DEBUG2))
    {
        std::ostringstream text;
        text << (valid ? "incoming telegram from parter" : "invalid incoming telegram from parter is discarded.")
             << ORV_TRACE_LOCATION;
        m_oTrace.Write(TRACE_DEBUG2, text, server);
    }
    if (COrvTraceServer* server = m_oTrace.IsEnabled(TRACE_DEBUG2))
    {
        std::ostringstream text;
        text << (valid ? DumpOf(telegram->Serialize())
                       : DumpOf(std::string(frame, frame != nullptr ? static_cast<size_t>(std::max(size, 0)) : 0)))
             << ORV_TRACE_LOCATION;
        m_oTrace.Write(TRACE_DEBUG2, text, server);
    }
    if (!valid)
        return nullptr;
    return telegram;
}

// Non-confirmations go to OnTelegram. A confirmation replaces any already filed under its number.
// Past MaxFiledConfirmations, the entry with the earliest arrival is evicted, so the map holds at
// most 64.
void CNexbridClient::OnDataReceived(const char* frame, int size)
{
    std::unique_ptr<CNexbridTelegram> telegram = ParseTelegram(frame, size);
    if (!telegram)
        return;
    if (!telegram->IsConfirmation())
    {
        OnTelegram(std::move(telegram));
        return;
    }
    const uint16_t number = telegram->GetNumber();
    // Runs on the read thread, within the block that completed the frame.
    auto holder = std::make_unique<CNexbridConfirmation>(std::move(telegram), m_oTCPIPConnection.GetBlocksReceived());
    {
        COrvLock lock(m_oConfirmationMutex);
        m_oConfirmations[number] = std::move(holder);
        if (m_oConfirmations.size() > MaxFiledConfirmations)
        {
            const auto oldest = std::min_element(m_oConfirmations.begin(), m_oConfirmations.end(),
                                                 [](const auto& a, const auto& b)
                                                 { return a.second->GetArrival() < b.second->GetArrival(); });
            m_oConfirmations.erase(oldest);
        }
    }
    // Signalled after the unlock, so that the woken requester does not block
    // on the map mutex at once.
    m_oConfirmationEvent.Signal();
}

// Nothing is done when the link comes up; a waiter only needs waking when it goes down.
void CNexbridClient::OnConnectionChanged(bool up)
{
    // Wakes a waiting requester: no confirmation can come any more.
    if (!up)
        m_oConfirmationEvent.Signal();
}

// The telegram is destroyed on return.
void CNexbridClient::OnTelegram(std::unique_ptr<CNexbridTelegram>) {}

// The device type sits in bits 8 to 15 of any failure: type 7 with return code 0x05 gives 0x0705,
// and empty data gives InvalidConfirmation | 0x700.
int CNexbridClient::CheckConfirmation(const CNexbridTelegram& confirmation) const
{
    const int typeBits = (m_iDeviceType & 0xFF) << 8;
    const std::string& data = confirmation.GetData();
    if (data.empty())
        return NexbridResult::InvalidConfirmation | typeBits;
    const uint8_t returnCode = static_cast<uint8_t>(data[0]);
    return returnCode != 0 ? returnCode | typeBits : NexbridResult::Ok;
}

// Only seven bits of the type are used here, while CheckConfirmation uses eight.
uint16_t CNexbridClient::GenericCommand(uint8_t operation) const
{
    return static_cast<uint16_t>((m_iDeviceType & 0x7F) << 8 | operation);
}

// The source location is added only at TRACE_DEBUG and above.
void CNexbridClient::TraceRequest(COrvTrace& trace, int level, const char* name, const std::string& detail)
{
    if (COrvTraceServer* server = trace.IsEnabled(level))
    {
        std::ostringstream text;
        text << name << " requested to " << GetAddress() << detail;
        if (level >= TRACE_DEBUG)
            text << ORV_TRACE_LOCATION;
        trace.Write(level, text, server);
    }
}

// The counter is post-incremented as an argument, so a number is used up even when Set fails, and
// it wraps from 65535 to 0. Any failure of Request drops the reply, including one kept on a bad
// check. An accepted confirmation must carry 1 + payloadSize bytes: READ DIGITAL needs 9, so one
// with 8 becomes invalid and its reply is dropped.
int CNexbridClient::Transact(uint16_t command, std::string_view data, std::unique_ptr<CNexbridTelegram>& reply,
                             size_t payloadSize, const int* timeoutMs)
{
    COrvLock requestLock(m_oRequestMutex);
    if (!m_oRequest.Set(command, m_wTelegramCounter++, data.data(), static_cast<int>(data.size())))
        return NexbridResult::InvalidParameter;
    const int requested = Request(m_oRequest, reply, timeoutMs);
    if (requested != NexbridResult::Ok)
    {
        reply.reset();
        return requested;
    }
    int result = CheckConfirmation(*reply);
    if (result == NexbridResult::Ok && reply->GetData().size() < 1 + payloadSize)
    {
        reply.reset();
        result = NexbridResult::InvalidConfirmation | (m_iDeviceType & 0xFF) << 8;
    }
    return result;
}

// The request mutex covers both the reset and the transaction, so no other thread's request can
// take number 1 between them.
int CNexbridClient::Open()
{
    COrvLock requestLock(m_oRequestMutex);
    TraceRequest(m_oTrace, TRACE_INFO, "OPEN");
    m_wTelegramCounter = 1;
    std::unique_ptr<CNexbridTelegram> reply;
    return Transact(GenericCommand(OperationOpen), {}, reply);
}

int CNexbridClient::Close()
{
    return CloseWithin(m_iTimeoutMs);
}

// Clearing the flag first lets this CLOSE wait even after AbandonWaits.
int CNexbridClient::CloseWithin(int timeoutMs)
{
    // The gateway must see the CLOSE before the connection goes: it is waited for
    // even after the waits were abandoned.
    m_bWaitsAbandoned = false;
    TraceRequest(m_oTrace, TRACE_INFO, "CLOSE");
    std::unique_ptr<CNexbridTelegram> reply;
    return Transact(GenericCommand(OperationClose), {}, reply, 0, &timeoutMs);
}

// Transact guarantees at least InfoShownBytes of payload. Up to NexbridDeviceInfo::Size bytes are
// copied, so a longer payload is cut. A shorter one leaves the preset tail, including the device
// type byte, in place.
int CNexbridClient::Info(NexbridDeviceInfo* info)
{
    if (info != nullptr)
    {
        *info = NexbridDeviceInfo();
        info->bytes[NexbridDeviceInfo::DeviceTypeOffset] = static_cast<uint8_t>(m_iDeviceType);
    }
    TraceRequest(m_oTrace, TRACE_DEBUG, "INFO");
    std::unique_ptr<CNexbridTelegram> reply;
    const int result = Transact(GenericCommand(OperationInfo), {}, reply, InfoShownBytes);
    if (result == NexbridResult::Ok && info != nullptr)
    {
        const std::string payload = ConfirmationPayload(*reply);
        std::memcpy(info->bytes, payload.data(), std::min(payload.size(), NexbridDeviceInfo::Size));
    }
    return result;
}

// out is left unchanged when the confirmation carries only its return code.
int CNexbridClient::Status(std::string& out)
{
    TraceRequest(m_oTrace, TRACE_DEBUG, "STATUS");
    std::unique_ptr<CNexbridTelegram> reply;
    const int result = Transact(GenericCommand(OperationStatus), {}, reply);
    if (result == NexbridResult::Ok && reply->GetData().size() > 1)
        out = ConfirmationPayload(*reply);
    return result;
}

// Byte 0 is the return code. Inputs are read from bytes 1 to 4 and outputs from bytes 5 to 8,
// which Transact has checked are present.
int CNexbridClient::ReadDigital(uint32_t* inputs, uint32_t* outputs)
{
    TraceRequest(m_oTrace, TRACE_INFO, "READ DIGITAL");
    std::unique_ptr<CNexbridTelegram> reply;
    const int result = Transact(GenericCommand(OperationReadDigital), {}, reply, 2 * sizeof(uint32_t));
    if (result == NexbridResult::Ok)
    {
        if (inputs != nullptr)
            *inputs = IntFromBytes(reply->GetData(), 1);
        if (outputs != nullptr)
            *outputs = IntFromBytes(reply->GetData(), 5);
    }
    return result;
}

// The output bits are sent as the request's data and traced in hex.
int CNexbridClient::WriteDigital(uint32_t bits)
{
    std::ostringstream detail;
    detail << ", OutputBits=0x" << std::hex << bits;
    TraceRequest(m_oTrace, TRACE_INFO, "WRITE DIGITAL", detail.str());
    std::unique_ptr<CNexbridTelegram> reply;
    return Transact(GenericCommand(OperationWriteDigital), IntToBytes(bits), reply);
}
