// An application that traces at a steady rate until SIGTERM or SIGINT, for
// the tests of the trace facility under load: the tests copy it beside a
// "Trace.ini" of their own, run it and watch its log file, its monitor
// service and its memory. Its arguments are the number of lines a second
// and, optionally, for how many seconds: then it prints "traced" and the
// number of lines and traces nothing more; and the length of each line's
// text, "line", its number and a blank followed by as many 'x' as it takes
// (none by default). It prints "ready" and its process id once its trace
// server and monitor service run.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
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
    CTraceSoak(long linesPerSecond, long seconds, size_t length)
        : m_lLinesPerSecond(linesPerSecond), m_lSeconds(seconds), m_uLength(length)
    {
    }

protected:
    int Run() override
    {
        std::cout << "ready " << getpid() << std::endl;
        constexpr auto kTick = std::chrono::milliseconds(10);
        const long lPerTick = std::max(1L, m_lLinesPerSecond / 100);
        long lLine = 0;
        auto oNext = std::chrono::steady_clock::now();
        const auto oEnd = oNext + std::chrono::seconds(m_lSeconds);
        while (!s_bStop && (m_lSeconds <= 0 || oNext < oEnd))
        {
            for (long i = 0; i < lPerTick; ++i, ++lLine)
            {
                TraceIf(GetGlobalTrace(), TRACE_INFO,
                        [&](std::ostream& text)
                        {
                            const std::string sText = "line " + std::to_string(lLine);
                            text << sText;
                            if (m_uLength > sText.size())
                            {
                                text << ' ' << std::string(m_uLength - sText.size() - 1, 'x');
                            }
                        });
            }
            oNext += kTick;
            std::this_thread::sleep_until(oNext);
        }
        if (m_lSeconds > 0)
        {
            std::cout << "traced " << lLine << std::endl;
        }
        while (!s_bStop)
        {
            std::this_thread::sleep_for(kTick);
        }
        return 0;
    }

private:
    long m_lLinesPerSecond;
    long m_lSeconds;
    size_t m_uLength;
};
} // namespace

int main(int argc, char** argv)
{
    struct sigaction oAction
    {
    };
    oAction.sa_handler = OnSignal;
    sigaction(SIGTERM, &oAction, nullptr);
    sigaction(SIGINT, &oAction, nullptr);
    CTraceSoak oApplication(argc > 1 ? std::atol(argv[1]) : 1000, argc > 2 ? std::atol(argv[2]) : 0,
                            argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0);
    // The rate is no option of the application's command line.
    oApplication.Execute(1, argv);
    return 0;
}
