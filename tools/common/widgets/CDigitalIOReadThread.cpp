/*
 * Posts one tick to the target through the channel each period until a stop request ends the wait.
 */
#include "CDigitalIOReadThread.h"

#include "FXMessageChannel.h"

CDigitalIOReadThread::CDigitalIOReadThread(FX::FXObject* target, FX::FXSelector selector, FXMessageChannel* channel,
                                           int periodMs)
    : m_pTarget(target), m_nSelector(selector), m_pChannel(channel), m_iPeriodMs(periodMs)
{
}

CDigitalIOReadThread::~CDigitalIOReadThread()
{
    Stop();
}

void CDigitalIOReadThread::Run()
{
    do
    {
        // exchange returns the old flag, so only a flag cleared by TickHandled lets a tick
        // through.
        if (!m_bTickPending.exchange(true))
            m_pChannel->message(m_pTarget, m_nSelector);
    } while (!WaitForStopRequest(m_iPeriodMs));
}
