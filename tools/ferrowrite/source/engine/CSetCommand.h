#pragma once

#include "CNexbridClientSPI.h"
#include "COrvThread.h"
#include "COrvWakePipe.h"

#include <atomic>
#include <cstdint>
#include <string>

// The batch "set": sends the SPI values to the gateway between OPEN and CLOSE, on a thread of
// its own, so that the thread that drives it stays free to hear a cancel (a signal) and
// hand it on at once: a connect or a request that waits for the gateway then ends without
// waiting out its time-out, and no values are sent after it.
class CSetCommand : public COrvThread
{
public:
    struct Values
    {
        std::string address;
        uint32_t baudRate = 0;
        uint8_t signalLevel = 0;
        uint8_t voltage = 0;
        uint8_t clockMode = 0;
    };

    // cancelRequest outlives the command.
    CSetCommand(Values values, const std::atomic<bool>& cancelRequest);
    ~CSetCommand() override;

    // Starts the session; where no thread can be started it runs at once. Afterwards the
    // end descriptor becomes readable when the session has ended.
    void Begin();
    int GetEndDescriptor() const { return m_oEnd.GetReadDescriptor(); }
    // Any thread: a session that has not sent the values yet ends at once and sends none;
    // once they are sent, their result stands.
    void Cancel();
    // Once the session has ended: the first failing result of connect, open and the values,
    // or the engine's cancelled when the cancel request came before the values were sent.
    int Finish();

protected:
    void Run() override;

private:
    enum State
    {
        Opening,
        Sending,
        Cancelled,
    };

    const Values m_oValues;
    const std::atomic<bool>& m_rCancelRequest;
    CNexbridClientSPI m_oClient{CNexbridClientSPI::DefaultTimeoutMs};
    COrvWakePipe m_oEnd;
    // Whichever comes first decides: the values go out, or the cancel ends the waits.
    std::atomic<State> m_eState{Opening};
    // Written by the session's thread before it wakes the end.
    int m_iResult = 0;
};
