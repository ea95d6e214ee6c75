/*
 * Arms one timeout on the application when it is constructed, and removes that timeout when it is
 * destroyed. If the timeout fires first, OnExpired records a test failure naming what was awaited
 * and ends the application's loop with ExpiredCode.
 */
#include "EventLoopDeadline.h"

#include <gtest/gtest.h>

#include <utility>

FXDEFMAP(EventLoopDeadline)
EventLoopDeadlineMap[] = {FXMAPFUNC(FX::SEL_TIMEOUT, EventLoopDeadline::ID_EXPIRED, EventLoopDeadline::OnExpired)};

FXIMPLEMENT(EventLoopDeadline, FX::FXObject, EventLoopDeadlineMap, ARRAYNUMBER(EventLoopDeadlineMap))

EventLoopDeadline::EventLoopDeadline(FX::FXApp& app, std::string what, FX::FXuint timeoutMs)
    : m_pApp(&app), m_sWhat(std::move(what)), m_nTimeoutMs(timeoutMs)
{
    app.addTimeout(this, ID_EXPIRED, timeoutMs);
}

EventLoopDeadline::~EventLoopDeadline()
{
    // m_pApp stays null only under the protected default constructor, which arms no timeout.
    if (m_pApp != nullptr)
        m_pApp->removeTimeout(this, ID_EXPIRED);
}

long EventLoopDeadline::OnExpired(FX::FXObject*, FX::FXSelector, void*)
{
    ADD_FAILURE() << m_sWhat << " did not happen within " << m_nTimeoutMs << " ms";
    // Ends the nested loops of modal windows too.
    m_pApp->exit(ExpiredCode);
    return 1;
}
