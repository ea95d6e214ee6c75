#pragma once
// The simulated Nexbrid gateway: a TCP server on a loopback address that
// answers every request telegram with exactly one confirmation (request
// command | 0x8000, same telegram number, return code in the first data byte,
// then the payload), unless a test injects a fault.
//
// Commands, with t = the device type (3 SPI, 5 digital I/O, 7 analog):
//   t01 OPEN, t02 CLOSE, t09 INFO (20-byte record), t0A STATUS,
//   t40 READ DIGITAL (inputs, outputs; 32 bits each), t41 WRITE DIGITAL
//   SPI only: 0307 SET_GLOBALS (7 bytes), 0308 GET_GLOBALS, 0303 DATA REQ
//             (one SPI transfer through the SPI target)
//   analog only: 0730 READ (one 32-bit value per analog input)
// A command that the device does not know, a request with a wrong length or
// check byte, and parameters of the wrong size get return code 0xFF.
//
// Typical use:
//   SimGateway gateway;                       // SPI type, loop-back target
//   gateway.SetMemoryPart("M25P80");
//   ASSERT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();
//   ... connect a client to gateway.Address(), gateway.Port() ...
//   gateway.MemoryPart()->Peek(0, 16);

#include "SimDataFlash.h"
#include "SimFram.h"
#include "SimLoopbackTarget.h"
#include "SimMemoryPart.h"
#include "SimPartFactory.h"
#include "SimSerialEeprom.h"
#include "SimSerialFlash.h"
#include "SimSpiTarget.h"
#include "SimTelegram.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

enum class SimDeviceType : uint8_t
{
    Spi = 3,
    DigitalIo = 5,
    Analog = 7
};

// Command codes of the gateway.
namespace SimCommand
{
constexpr uint16_t kOpen = 0x01;
constexpr uint16_t kClose = 0x02;
constexpr uint16_t kInfo = 0x09;
constexpr uint16_t kStatus = 0x0A;
constexpr uint16_t kReadDigital = 0x40;
constexpr uint16_t kWriteDigital = 0x41;
// Generic command code for a device type: (type & 0x7F) << 8 | operation.
constexpr uint16_t Generic(SimDeviceType type, uint16_t operation)
{
    return static_cast<uint16_t>(((static_cast<unsigned>(type) & 0x7F) << 8) | operation);
}
constexpr uint16_t kSpiDataReq = 0x0303;
constexpr uint16_t kSpiSetGlobals = 0x0307;
constexpr uint16_t kSpiGetGlobals = 0x0308;
constexpr uint16_t kAnalogRead = 0x0730;
} // namespace SimCommand

struct SimSpiGlobals
{
    uint32_t baudRate = 1000000;
    uint8_t signalLevel = 0;
    uint8_t auxVoltage = 0;
    uint8_t clockMode = 0;
    bool operator==(const SimSpiGlobals&) const = default;
};

// The INFO record's fields; byte 18 (device type) comes from the gateway.
struct SimDeviceInfo
{
    uint32_t firmwareVersion = 0x00010002;
    uint32_t hardwareVersion = 0x00000003;
    uint32_t reserved = 0;
    std::array<uint8_t, 6> mac{0x00, 0x50, 0xC2, 0x9A, 0x00, 0x01};
    uint8_t reserved2 = 0;
};

enum class SimFaultKind
{
    NoReply,         // the request is swallowed without being executed
    LateReply,       // the confirmation is sent after delay; later requests of the
                     // connection wait behind it
    HeldReply,       // the confirmation is held back until the connection's next request
                     // arrives, and sent just before that one's
    WrongCheck,      // the confirmation's check byte is inverted
    WrongCommand,    // the confirmation carries (request | 0x8000) + 1
    NoData,          // the confirmation has no data, not even the return code
    ReturnCode,      // the confirmation holds only returnCode; the command is not executed
    SplitWrites,     // the confirmation goes out in chunks of chunkSize bytes, one send each
    Batched,         // extraFrames unsolicited telegrams (request command without bit 15,
                     // same number, no data) precede the confirmation in one send
    CloseConnection, // the gateway closes the connection instead of executing and answering
    ExtraByte,       // the confirmation carries one byte (extraByte) more, in front of the payload
    ForgedNext,      // the confirmation is followed, in the same send, by a made-up confirmation
                     // of the next telegram number: return code 0 and one forgedByte per data
                     // byte of the request
    ShortPayload,    // the command is executed, but its confirmation keeps only keptBytes of the
                     // payload after the return code
};

struct SimFault
{
    SimFaultKind kind = SimFaultKind::NoReply;
    std::chrono::milliseconds delay{0};      // LateReply
    uint8_t returnCode = 0xFF;               // ReturnCode
    size_t chunkSize = 1;                    // SplitWrites
    std::chrono::milliseconds chunkPause{2}; // SplitWrites: pause between chunks
    int extraFrames = 1;                     // Batched
    uint8_t extraByte = 0xA5;                // ExtraByte
    uint8_t forgedByte = 0xEE;               // ForgedNext
    size_t keptBytes = 0;                    // ShortPayload
};

class SimGateway
{
public:
    static constexpr uint16_t kAnyCommand = 0;
    static constexpr int kForever = -1;

    explicit SimGateway(SimDeviceType type = SimDeviceType::Spi);
    ~SimGateway(); // stops the server
    SimGateway(const SimGateway&) = delete;
    SimGateway& operator=(const SimGateway&) = delete;

    // 4999 + device type (5002 for SPI).
    static uint16_t DefaultPort(SimDeviceType type);

    // Listens on address:port (port 0 = an ephemeral port; no port = the
    // type's default port). False with LastError() when the socket cannot be
    // bound or the server already runs.
    bool Start(const std::string& address = "127.0.0.1", std::optional<uint16_t> port = {});
    // Listens on a free address 127.x.y.z (never 127.0.0.1) where the port can
    // be bound; race-free for tests that run in parallel.
    bool StartOnFreeLoopback(std::optional<uint16_t> port = {});
    // Closes the listener and every connection; waits for their threads.
    void Stop();

    bool IsRunning() const;
    const std::string& Address() const { return address_; }
    uint16_t Port() const { return port_; } // the bound port, also after port 0
    std::string LastError() const;
    SimDeviceType Type() const { return type_; }

    // SPI target (default: a loop-back target). The reference stays valid until
    // the target is replaced or the gateway destroyed.
    SimSpiTarget& SetSpiTarget(std::unique_ptr<SimSpiTarget> target);
    // Attaches the named memory part (see SimPartNames); throws
    // std::invalid_argument for an unknown name.
    SimMemoryPart& SetMemoryPart(const std::string& name, SimPageMode mode = SimPageMode::Standard);
    SimSpiTarget& SpiTarget();
    // The attached memory part, or null when the target is not one.
    SimMemoryPart* MemoryPart();

    // Parameters of the last SET_GLOBALS (nullopt before the first); GET_GLOBALS
    // answers with these, or with the defaults of SimSpiGlobals.
    std::optional<SimSpiGlobals> LastSpiGlobals() const;

    void SetDeviceInfo(const SimDeviceInfo& info);
    void SetStatusBytes(const std::vector<uint8_t>& status); // STATUS payload, default {0}
    void SetDigitalInputs(uint32_t inputs);
    void SetDigitalOutputs(uint32_t outputs);
    uint32_t DigitalOutputs() const;                           // as last written by WRITE DIGITAL
    void SetAnalogValues(const std::vector<uint32_t>& values); // default four zeros

    // Every request received, in order (also those answered by a fault).
    // Benchmarks switch the recording off.
    std::vector<SimTelegram> Received() const;
    void ClearReceived();
    void SetRecording(bool on);
    // Waits until at least `count` requests were received.
    bool WaitForReceived(size_t count, std::chrono::milliseconds timeout) const;

    // The next `times` requests with this command code (kAnyCommand: any) get the
    // fault; kForever keeps it. Rules are tried in the order they were added.
    void InjectFault(uint16_t command, const SimFault& fault, int times = 1);
    void ClearFaults();
    // OPEN answered with return code 1 ("Open failed, maximum number of
    // connections reached").
    void RefuseOpen(int times = 1);

    size_t OpenConnections() const;
    size_t AcceptedConnections() const;
    // Closes every client connection from the gateway's side.
    void CloseConnections();

private:
    struct Connection;
    struct FaultRule
    {
        uint16_t command;
        SimFault fault;
        int remaining;
    };

    void AcceptLoop();
    void Serve(Connection& connection);
    bool Answer(Connection& connection, const SimTelegram& request);
    // Return code and payload of a request.
    std::vector<uint8_t> Execute(const SimTelegram& request);
    std::optional<SimFault> TakeFault(uint16_t command);
    bool Pause(std::chrono::milliseconds duration);
    void ReapFinished();

    const SimDeviceType type_;
    std::string address_;
    uint16_t port_ = 0;

    mutable std::mutex stateMutex_; // everything below except the target
    mutable std::condition_variable stateChanged_;
    std::string lastError_;
    std::optional<SimSpiGlobals> spiGlobals_;
    SimDeviceInfo info_;
    std::vector<uint8_t> status_{0};
    uint32_t inputs_ = 0;
    uint32_t outputs_ = 0;
    std::vector<uint32_t> analog_{0, 0, 0, 0};
    std::vector<SimTelegram> received_;
    bool recording_ = true;
    std::deque<FaultRule> faults_;
    size_t accepted_ = 0;

    std::mutex targetMutex_;
    std::unique_ptr<SimSpiTarget> target_;

    mutable std::mutex connectionsMutex_;
    std::list<Connection> connections_;

    int listener_ = -1;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
};

// A free address 127.x.y.z (never 127.0.0.1) on which `port` could be bound at
// the moment of the call; for starting the executable in parallel tests.
// Empty when none was found.
std::string SimFreeLoopbackAddress(uint16_t port = 5002);
