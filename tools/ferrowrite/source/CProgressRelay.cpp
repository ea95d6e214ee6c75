/*
 * Worker-thread setters record into m_oLatest and, when it asks for one, post an ID_WAKE through
 * the channel. On the GUI thread OnWake and OnFrame both call Flush, which takes the state, shows
 * it and re-arms a frame timer. Looking therefore continues each frame until Take yields nothing.
 */
#include "CProgressRelay.h"

#include "FXMessageChannel.h"

#include <utility>

using namespace FX;

FXDEFMAP(CProgressRelay)
CProgressRelayMap[] = {
    FXMAPFUNC(SEL_COMMAND, CProgressRelay::ID_WAKE, CProgressRelay::OnWake),
    FXMAPFUNC(SEL_TIMEOUT, CProgressRelay::ID_FRAME, CProgressRelay::OnFrame),
};

FXIMPLEMENT(CProgressRelay, FXObject, CProgressRelayMap, ARRAYNUMBER(CProgressRelayMap))

CProgressRelay::CProgressRelay(FXApp* app, FXMessageChannel& channel, Show show)
    : m_pApp(app), m_pChannel(&channel), m_oShow(std::move(show))
{
}

CProgressRelay::~CProgressRelay()
{
    // m_pApp is null only after the protected default constructor; removing the timer keeps a
    // pending frame from reaching a deleted relay.
    if (m_pApp)
        m_pApp->removeTimeout(this, ID_FRAME);
}

void CProgressRelay::SetTotal(int bytes)
{
    Wake(m_oLatest.SetTotal(bytes));
}

void CProgressRelay::AddProgress(int bytes)
{
    Wake(m_oLatest.AddProgress(bytes));
}

void CProgressRelay::SetStatusText(const char* text)
{
    Wake(m_oLatest.SetStatusText(text));
}

void CProgressRelay::Wake(bool needed)
{
    if (!needed)
        return;
    ++m_nWakeUps;
    m_pChannel->message(this, FXSEL(SEL_COMMAND, ID_WAKE));
}

void CProgressRelay::Flush()
{
    CLatestProgress::State state;
    if (!m_oLatest.Take(state))
        return;
    // The counts are compared with the last ones shown, so totals 3 against shown 2 gives
    // newTotal, while an equal count means only the amount done changed.
    const bool newTotal = state.totals != m_nShownTotals;
    const bool newText = state.texts != m_nShownTexts;
    m_nShownTotals = state.totals;
    m_nShownTexts = state.texts;
    m_oShow(state, newTotal, newText);
    // Looks again a frame later; until then the worker's changes wake nobody.
    m_pApp->addTimeout(this, ID_FRAME, kFrameMs);
}

long CProgressRelay::OnWake(FXObject*, FXSelector, void*)
{
    Flush();
    return 1;
}

long CProgressRelay::OnFrame(FXObject*, FXSelector, void*)
{
    Flush();
    return 1;
}
