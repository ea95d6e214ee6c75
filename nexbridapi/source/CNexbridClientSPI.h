#pragma once

#include <cstdint>

#include "CNexbridClient.h"
#include "ISpiTransport.h"

// Client of the SPI gateway (device type 3, default port 5002). The gateway
// is the SPI master: DataReq hands it the bytes to clock out and returns the
// bytes clocked in during the same transfer.
class CNexbridClientSPI : public CNexbridClient, public ISpiTransport
{
public:
    static constexpr uint16_t CommandSetGlobals = 0x0307;
    static constexpr uint16_t CommandGetGlobals = 0x0308;
    static constexpr uint16_t CommandDataReq = 0x0303;
    // The confirmation carries the return code before the received bytes,
    // and its data must fit a telegram too.
    static constexpr int MaxTransferSize = CNexbridTelegram::MaxDataSize - 1;
    // The time-out of every SPI client of the tools (engine, batch set,
    // programmer panel): it bounds the connect and each confirmation.
    static constexpr int DefaultTimeoutMs = 5000;

    explicit CNexbridClientSPI(int timeoutMs);
    void SetName(const char* name) override;
    ~CNexbridClientSPI() override;
    int Open() override;

    int SetGlobals(uint32_t baudrate, uint8_t signalLevel, uint8_t auxVoltage, uint8_t clockMode);
    // ConnectAndOpen, then SetGlobals once the gateway is open: the first
    // failing result, or 0 when the gateway is ready for transfers.
    int ConnectAndSetGlobals(const char* address, uint16_t port, uint32_t baudrate, uint8_t signalLevel,
                             uint8_t auxVoltage, uint8_t clockMode) override;
    // The outputs are set only from an accepted confirmation; one without
    // all seven parameter bytes is invalid (0xC0300).
    int GetGlobals(uint32_t* baudrate, uint8_t* signalLevel, uint8_t* auxVoltage, uint8_t* clockMode);
    // One transfer of max(txLength, rxLength) bytes: tx, padded with zero
    // bytes up to rxLength. Up to rxLength received bytes are copied to rx,
    // also when the device reports a failure; rx may be tx, and may be null
    // when rxLength is 0. A confirmation whose count of received bytes is not
    // that of the transfer copies nothing and gives 0xC0300 (a transfer that
    // reads nothing may also come back without bytes). Lengths that are
    // negative, exceed MaxTransferSize or lack their buffer give 0x920000
    // without sending.
    int DataReq(const char* tx, int txLength, char* rx, int rxLength) override;
    bool IsConnected() const override { return CNexbridClient::IsConnected(); }
    void AbandonWaits() override { CNexbridClient::AbandonWaits(); }
    void CloseSession(int timeoutMs) override { CloseWithin(timeoutMs); }

private:
    COrvTrace m_oTrace{"CNexbridClientSPI"};
};
