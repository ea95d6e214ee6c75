#include "CTerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

using namespace FX;

FXDEFMAP(CTerminationSignals)
CTerminationSignalsMap[] = {
    FXMAPFUNC(SEL_IO_READ, CTerminationSignals::ID_IO_READ, CTerminationSignals::OnIORead),
};

FXIMPLEMENT(CTerminationSignals, FXObject, CTerminationSignalsMap, ARRAYNUMBER(CTerminationSignalsMap))

namespace
{
// The handler's only state: lock-free, so reading it in a handler is safe.
std::atomic<int> s_iWriteEnd{-1};
std::atomic<bool> s_bCancelRequest{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
} // namespace

void CTerminationSignals::OnSignal(int)
{
    const int saved = errno;
    s_bCancelRequest = true;
    const int fd = s_iWriteEnd.load();
    const char wake = 1;
    // A full pipe already holds a pending wake-up.
    if (fd >= 0)
        (void)!::write(fd, &wake, 1);
    errno = saved;
}

CTerminationSignals::CTerminationSignals(FXApp* app, FXObject* target, FXSelector selector, bool hangUp)
    : m_pApp(app), m_pTarget(target), m_nSelector(selector), m_bHangUp(hangUp)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_iReadEnd = ends[0];
    m_iWriteEnd = ends[1];
    s_iWriteEnd = m_iWriteEnd;
    s_bCancelRequest = false;
    m_pApp->addInput(m_iReadEnd, INPUT_READ, this, ID_IO_READ);

    struct sigaction action = {};
    action.sa_handler = &CTerminationSignals::OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on; every read and write loops on EINTR all the same.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &m_oPreviousTerm);
    ::sigaction(SIGINT, &action, &m_oPreviousInt);
    if (m_bHangUp)
        ::sigaction(SIGHUP, &action, &m_oPreviousHup);
}

CTerminationSignals::~CTerminationSignals()
{
    if (m_iReadEnd < 0)
        return;
    if (!m_bKeepHandlers)
    {
        ::sigaction(SIGTERM, &m_oPreviousTerm, nullptr);
        ::sigaction(SIGINT, &m_oPreviousInt, nullptr);
        if (m_bHangUp)
            ::sigaction(SIGHUP, &m_oPreviousHup, nullptr);
    }
    s_iWriteEnd = -1;
    m_pApp->removeInput(m_iReadEnd, INPUT_READ);
    ::close(m_iReadEnd);
    ::close(m_iWriteEnd);
}

const std::atomic<bool>& CTerminationSignals::GetCancelRequest()
{
    return s_bCancelRequest;
}

long CTerminationSignals::OnIORead(FXObject*, FXSelector, void*)
{
    char drain[64];
    bool signalled = false;
    for (;;)
    {
        const ssize_t got = ::read(m_iReadEnd, drain, sizeof drain);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        signalled = true;
    }
    if (signalled && m_pTarget)
        m_pTarget->handle(this, m_nSelector, nullptr);
    return 1;
}
