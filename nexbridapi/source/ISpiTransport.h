#pragma once

#include <cstdint>

// What the programming engine needs of an SPI gateway: a session set up with the SPI
// parameters, one full-duplex transfer, and the session's end. CNexbridClientSPI is the
// gateway over TCP; the engine's tests put a simulated memory part behind it instead.
class ISpiTransport
{
public:
    virtual ~ISpiTransport() = default;

    virtual void SetName(const char* name) = 0;
    // Connects, opens and sets the SPI parameters: the first failing result, or 0 when the
    // gateway is ready for transfers.
    virtual int ConnectAndSetGlobals(const char* address, uint16_t port, uint32_t baudrate, uint8_t signalLevel,
                                     uint8_t auxVoltage, uint8_t clockMode) = 0;
    // One transfer of max(txLength, rxLength) bytes: tx, padded with zero bytes up to
    // rxLength; the bytes clocked in go to rx, which may be tx, and may be null when
    // rxLength is 0.
    virtual int DataReq(const char* tx, int txLength, char* rx, int rxLength) = 0;
    virtual bool IsConnected() const = 0;
    // From any thread: a transfer or set-up that waits for the gateway stops waiting, and
    // later ones do not wait, up to the session's end, which still waits for its answer.
    virtual void AbandonWaits() = 0;
    // Ends the session, waiting at most timeoutMs for the gateway's answer.
    virtual void CloseSession(int timeoutMs) = 0;
};
