// An application that traces at a steady rate until SIGTERM or SIGINT, for
// the tests of the trace facility under load: the tests copy it beside a
// "Trace.ini" of their own, run it and watch its log file, its monitor
// service and its memory. Its one argument is the number of lines a second;
// it prints "ready" and its process id once its trace server and monitor
// service run.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "COrvBaseApplication.h"
#include "OrvTraceIf.h"

namespace
{
std::atomic<bool> s_bStop{false};

void OnSignal(int)
{
    s_bStop = true;
}

class CTraceSoak : public COrvBaseApplication
{
public:
    explicit CTraceSoak(long linesPerSecond) : m_lLinesPerSecond(linesPerSecond) {}

protected:
    int Run() override
    {
        std::cout << "ready " << getpid() << std::endl;
        constexpr auto kTick = std::chrono::milliseconds(10);
        const long lPerTick = std::max(1L, m_lLinesPerSecond / 100);
        long lLine = 0;
        auto oNext = std::chrono::steady_clock::now();
        while (!s_bStop)
        {
            for (long i = 0; i < lPerTick; ++i, ++lLine)
            {
                TraceIf(GetGlobalTrace(), TRACE_INFO, [&](std::ostream& text) { text << "line " << lLine; });
            }
            oNext += kTick;
            std::this_thread::sleep_until(oNext);
        }
        return 0;
    }

private:
    long m_lLinesPerSecond;
};
} // namespace

int main(int argc, char** argv)
{
    struct sigaction oAction{};
    oAction.sa_handler = OnSignal;
    sigaction(SIGTERM, &oAction, nullptr);
    sigaction(SIGINT, &oAction, nullptr);
    CTraceSoak oApplication(argc > 1 ? std::atol(argv[1]) : 1000);
    // The rate is no option of the application's command line.
    oApplication.Execute(1, argv);
    return 0;
}
