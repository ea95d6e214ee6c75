#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "CNexbridConfirmation.h"
#include "CNexbridConnection.h"
#include "CNexbridTelegram.h"
#include "COrvEvent.h"
#include "COrvMutex.h"
#include "COrvTrace.h"
#include "NexbridDeviceInfo.h"
#include "NexbridResultCodes.h"

// Base of every gateway client: one TCP connection to the gateway, request
// telegrams matched to their confirmations by telegram number, and the
// generic commands every gateway understands. Every operation returns a
// result code (NexbridResultCodes.h), 0 for success.
//
// Each request is synchronous: the caller's thread sends the telegram and
// waits until the connection's read thread has filed the confirmation with
// the same number, until the time-out, or until the connection is lost.
// Requests from several threads are serialised.
class CNexbridClient
{
public:
    CNexbridClient(int deviceType, int timeoutMs);
    virtual void SetName(const char* name);
    virtual ~CNexbridClient();

    CNexbridClient(const CNexbridClient&) = delete;
    CNexbridClient& operator=(const CNexbridClient&) = delete;

    virtual int SendTelegram(const CNexbridTelegram& telegram);
    // Restarts the telegram numbering: OPEN uses 1, the next request 2.
    virtual int Open();
    // The TCP connection stays open.
    virtual int Close();
    // CLOSE that waits at most timeoutMs for its confirmation.
    int CloseWithin(int timeoutMs);
    // Read thread: one whole frame, length prefix included.
    virtual void OnDataReceived(const char* frame, int size);
    virtual void OnConnectionChanged(bool up);
    // A telegram that is not a confirmation; dropped unless a subclass
    // wants it.
    virtual void OnTelegram(std::unique_ptr<CNexbridTelegram> telegram);
    // No data: 0xC0000 | type << 8; non-zero return code c: c | type << 8.
    virtual int CheckConfirmation(const CNexbridTelegram& confirmation) const;

    // The port a gateway of the type listens on: 4999 + type (5099 for type 0).
    static constexpr uint16_t DefaultPort(int deviceType)
    {
        return deviceType == 0 ? 5099 : static_cast<uint16_t>(4999 + deviceType);
    }
    // port 0 is the default port of the client's device type.
    int Connect(const char* address, uint16_t port, int connectionType = TCPIP_TYPE_TCP);
    // The start of every session with a gateway: Connect over TCP, then Open
    // once connected. The first failing result, or 0 when the gateway is open;
    // IsConnected then tells a failed connect from a refused OPEN.
    int ConnectAndOpen(const char* address, uint16_t port = 0);
    int Disconnect();
    int GetState() const;
    bool IsConnected() const { return GetState() == TCPIP_STATE_CONNECTED; }
    std::string GetAddress() const;
    CNexbridConnection& GetConnection() { return m_oTCPIPConnection; }
    int GetDeviceType() const { return m_iDeviceType; }
    int GetTimeout() const { return m_iTimeoutMs; }

    // Connection result 1 (ok) gives 0, any other r gives r << 16.
    static int MapConnectionResult(int result);
    static std::string GetErrorText(int code) { return ErrorCodeToText(code); }

    // Sends request and waits for its confirmation (timeoutMs null: the
    // client's time-out). 0 when the confirmation of the request's command
    // came with a correct check byte; reply then holds it, and also on
    // 0xA0000 and 0xB0000. No confirmation in time gives 0x40000, a
    // connection lost meanwhile 0x30000. Whether the device accepted the
    // command is left to CheckConfirmation.
    int Request(const CNexbridTelegram& request, std::unique_ptr<CNexbridTelegram>& reply,
                const int* timeoutMs = nullptr);
    // Ends the wait of a running request or connect at once, and later requests and
    // connects do not wait, up to the next CLOSE, which waits as always: for a job that
    // is cancelled. Any thread may call it.
    void AbandonWaits();

    // Request, then the reply, when one came, copied into reply.
    int RequestInto(const CNexbridTelegram& request, CNexbridTelegram& reply, const int* timeoutMs = nullptr);

    // INFO: a given record is preset to zero with byte 18 the client's
    // device type; the received bytes overwrite it from its start. An answer
    // that stops before the end of the MAC address is invalid.
    int Info(NexbridDeviceInfo* info);
    // STATUS: out := the status bytes when there are any.
    int Status(std::string& out);
    // READ DIGITAL: an answer without both values is invalid, and the values
    // are then left as they are.
    int ReadDigital(uint32_t* inputs, uint32_t* outputs);
    int WriteDigital(uint32_t bits);

protected:
    // The shape of every command: the next telegram number, Request, then
    // CheckConfirmation. reply holds the confirmation for its payload exactly
    // when the right confirmation came, whatever its return code. An accepted
    // confirmation with fewer than payloadSize bytes after its return code is
    // invalid (0xC0000 | type << 8) and is not handed over: what it lacks
    // would read as zeros.
    int Transact(uint16_t command, std::string_view data, std::unique_ptr<CNexbridTelegram>& reply,
                 size_t payloadSize = 0, const int* timeoutMs = nullptr);
    // The generic command code of operation for this client's device type.
    uint16_t GenericCommand(uint8_t operation) const;
    // "<name> requested to <address><detail>" through trace, with the source
    // location at the debug levels.
    void TraceRequest(COrvTrace& trace, int level, const char* name, const std::string& detail = {});
    void SetDeviceTypeValue(int type) { m_iDeviceType = type; }
    // Disconnects and stops the connection's threads for good. Every
    // destructor of the client classes calls it first: the threads reach
    // the client through virtual notifications, which must never run into
    // a half-destroyed object.
    void ShutDownConnection();

    std::unique_ptr<CNexbridTelegram> ParseTelegram(const char* frame, int size);
    // The confirmation filed under number, when one came in a block counted
    // after sentAfter; an earlier one is dropped.
    std::unique_ptr<CNexbridTelegram> TakeConfirmation(uint16_t number, uint64_t sentAfter);
    std::unique_ptr<CNexbridTelegram> WaitForConfirmation(uint16_t number, uint64_t sentAfter, const int* timeoutMs);
    void PurgeConfirmations();

private:
    COrvTrace m_oTrace{"CNexbridClient"};
    CNexbridConnection m_oTCPIPConnection;
    const int m_iTimeoutMs;
    std::map<uint16_t, std::unique_ptr<CNexbridConfirmation>> m_oConfirmations;
    COrvMutex m_oConfirmationMutex;
    uint16_t m_wTelegramCounter = 0;
    int m_iDeviceType;
    COrvEvent m_oConfirmationEvent;
    std::atomic<bool> m_bWaitsAbandoned{false};
    // Under the request mutex: the polls in a row that found no confirmation,
    // and the requests since polling last ran.
    unsigned m_uPollMisses = 0;
    unsigned m_uRequestsUnpolled = 0;
    // Held for each whole request, so that number, send and wait of two
    // requesting threads never interleave.
    COrvMutex m_oRequestMutex;
    // Transact's request, under the request mutex: kept so that its data
    // buffer is reused rather than allocated per request.
    CNexbridTelegram m_oRequest;
};

// The bytes of a confirmation after its return code (empty when there are
// none).
std::string ConfirmationPayload(const CNexbridTelegram& confirmation);
