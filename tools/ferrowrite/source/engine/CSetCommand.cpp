/*
 * Runs the set session: connect and open, then the values if no cancel has come, then close.
 * m_eState settles the race with Cancel: whichever first moves it from Opening decides whether the
 * values go out or the waits are abandoned.
 */
#include "CSetCommand.h"

#include "CMemoryPart.h"
#include "CProgrammerReport.h"

#include <utility>

CSetCommand::CSetCommand(Values values, const std::atomic<bool>& cancelRequest)
    : m_oValues(std::move(values)), m_rCancelRequest(cancelRequest)
{
}

CSetCommand::~CSetCommand()
{
    Stop();
}

void CSetCommand::Begin()
{
    // Where no thread can be started, the session runs on the calling thread.
    if (!Start())
        Run();
}

void CSetCommand::Cancel()
{
    State opening = Opening;
    if (m_eState.compare_exchange_strong(opening, Cancelled))
        m_oClient.AbandonWaits();
}

void CSetCommand::Run()
{
    int gateway = m_oClient.ConnectAndOpen(m_oValues.address.c_str());
    State opening = Opening;
    const bool send =
        gateway == NexbridResult::Ok && !m_rCancelRequest && m_eState.compare_exchange_strong(opening, Sending);
    if (send)
        gateway =
            m_oClient.SetGlobals(m_oValues.baudRate, m_oValues.signalLevel, m_oValues.voltage, m_oValues.clockMode);
    m_oClient.CloseWithin((gateway & 0xFF0000) == NexbridResult::Timeout ? CMemoryPart::CloseAfterTimeoutMs
                                                                         : m_oClient.GetTimeout());
    const bool cancelled = m_rCancelRequest || m_eState == Cancelled;
    // Values sent, or no cancel seen: the gateway's result stands; otherwise the result is
    // cancelled.
    m_iResult = send || !cancelled ? gateway : PROGRAMMER_CANCELLED;
    m_oEnd.Wake();
}

int CSetCommand::Finish()
{
    Stop();
    return m_iResult;
}
