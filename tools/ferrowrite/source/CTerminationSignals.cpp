#include "CTerminationSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "COrvWakePipe.h"
#include "TerminationSignalList.h"

using namespace FX;

FXDEFMAP(CTerminationSignals)
CTerminationSignalsMap[] = {
    FXMAPFUNC(SEL_IO_READ, CTerminationSignals::ID_IO_READ, CTerminationSignals::OnIORead),
};

FXIMPLEMENT(CTerminationSignals, FXObject, CTerminationSignalsMap, ARRAYNUMBER(CTerminationSignalsMap))

namespace
{
// The handler's only state: lock-free, so reading it in a handler is safe. The pipe
// lives as long as the process: a handler never writes into a descriptor that another
// file may have taken over.
std::atomic<int> s_iWriteEnd{-1};
std::atomic<bool> s_bCancelRequest{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);
int s_iReadEnd = -1;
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

void CTerminationSignals::Install()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0)
    {
        s_iReadEnd = ends[0];
        s_iWriteEnd = ends[1];
    }
    struct sigaction action = {};
    action.sa_handler = &CTerminationSignals::OnSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls go on; every read and write loops on EINTR all the same.
    action.sa_flags = SA_RESTART;
    sigset_t held;
    sigemptyset(&held);
    for (const int number : kTerminationSignals)
    {
        sigaddset(&held, number);
        // Ignored when the program starts (nohup, a shell's background job), a signal stays
        // ignored, as the one who started the program asked.
        struct sigaction current = {};
        if (::sigaction(number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
    // A write beyond the file-size limit fails as on a full disk instead of ending the program.
    ::signal(SIGXFSZ, SIG_IGN);
    // The command that started the program held them back while it loaded; one that
    // came meanwhile is handled now.
    ::sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

CTerminationSignals::CTerminationSignals(FXApp* app, FXObject* target, FXSelector selector)
    : m_pApp(app), m_pTarget(target), m_nSelector(selector), m_bAttached(s_iReadEnd >= 0)
{
    if (m_bAttached)
        m_pApp->addInput(s_iReadEnd, INPUT_READ, this, ID_IO_READ);
}

CTerminationSignals::~CTerminationSignals()
{
    if (m_bAttached)
        m_pApp->removeInput(s_iReadEnd, INPUT_READ);
}

const std::atomic<bool>& CTerminationSignals::GetCancelRequest()
{
    return s_bCancelRequest;
}

long CTerminationSignals::OnIORead(FXObject*, FXSelector, void*)
{
    if (COrvWakePipe::Drain(s_iReadEnd) && m_pTarget)
        m_pTarget->handle(this, m_nSelector, nullptr);
    return 1;
}

void CTerminationSignals::AwaitWithoutToolkit(int end, const std::function<void()>& cancel,
                                              const std::function<void()>& tick, std::chrono::milliseconds period)
{
    if (end < 0)
        return;
    using Clock = std::chrono::steady_clock;
    // A signal that came before, its wake-up perhaps taken by a window that has gone since.
    if (s_bCancelRequest)
        cancel();
    auto next = Clock::now() + period;
    for (;;)
    {
        int timeoutMs = -1;
        if (tick)
        {
            const Clock::time_point now = Clock::now();
            if (now >= next)
            {
                tick();
                next = now + period;
            }
            timeoutMs = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count());
        }
        pollfd watched[] = {{end, POLLIN, 0}, {s_iReadEnd, POLLIN, 0}};
        if (::poll(watched, s_iReadEnd >= 0 ? 2 : 1, timeoutMs) < 0 && errno != EINTR)
            return;
        if (watched[0].revents != 0)
            return;
        if (watched[1].revents != 0 && COrvWakePipe::Drain(s_iReadEnd))
            cancel();
    }
}
