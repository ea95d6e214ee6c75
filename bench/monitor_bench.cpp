// The trace monitor service under load, in this process: how late trace lines
// reach the log file and a prompt monitor while a slow monitor (acknowledging
// each line after 0.9 s) is connected too, and the process's peak memory;
// then how long the end of the service takes, by the number of connections
// that listen for a monitor.

#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "COrvFileTraceServer.h"
#include "COrvTraceServerContainer.h"
#include "OrvTraceIf.h"
#include "PeakMemory.h"
#include "TraceLineLag.h"
#include "TraceMonitorClient.h"

namespace
{
// The tracer writes kLinesPerSecond / 100 = 20 lines in each 10 ms tick.
constexpr long kLinesPerSecond = 2000;
constexpr auto kDuration = std::chrono::seconds(10);
// The same loopback address is written out again in MeasureStop.
const char kAddress[] = "127.0.91.1";

// A server whose WriteMessage drops each message and reports success; it serves only as the target
// of the connection pools in MeasureStop.
class CBenchServer : public COrvTraceServer
{
public:
    ~CBenchServer() override { Shutdown(); }
    bool WriteMessage(const COrvTraceMessage&, const char*) override { return true; }
};

// A monitor that takes every line and acknowledges it after delay.
void Watch(uint16_t port, std::chrono::milliseconds delay, const std::atomic<bool>& stop, tracelag::Lines& lines)
{
    monitortest::Client client;
    // A failure to connect, log in, set the name filter or start ends the thread at once, which
    // leaves its line count at zero.
    if (!client.Connect(kAddress, port) || client.Login("quillmark", "quillmark") != 0 ||
        !client.Ask(monitortest::kSetNameFilter, monitortest::Str("*") + monitortest::Int(0x3F)) ||
        !client.Ask(monitortest::kStart))
    {
        std::fprintf(stderr, "a monitor could not start\n");
        return;
    }
    while (!stop)
    {
        // An empty result ends the watch.
        std::optional<monitortest::Packet> packet = client.Receive(1000);
        if (!packet)
        {
            return;
        }
        // The two integers are skipped; the third field is the line's text, which Lines records
        // with its lag.
        packet->NextInt();
        packet->NextInt();
        lines.Add(packet->NextString());
        // Sleeping before Acknowledge is what makes a monitor slow: at 900 ms it acknowledges only
        // about 1.1 of the 2000 lines traced each second.
        std::this_thread::sleep_for(delay);
        client.Acknowledge();
    }
}

// Traces kLinesPerSecond lines for kDuration with the monitors given by
// their acknowledgement delays, and prints the lags and the peak memory.
void MeasureLag(const char* label, const std::vector<std::chrono::milliseconds>& monitors)
{
    // A fresh directory for each run means the log read below holds only this run's lines.
    char directoryTemplate[] = "/tmp/monitor_bench.XXXXXX";
    const std::string directory = std::string(mkdtemp(directoryTemplate)) + "/";
    const uint16_t port = monitortest::FreePort(kAddress);
    // MaxConnections and ReserveConnections of 2 match the at most two monitors that are measured.
    std::ofstream(directory + "Trace.ini")
        << "[Trace]\nSaveMsg=1\nInfo=1\nMonitorOn=1\n[Monitor]\nIPAddress=" << kAddress << "\nPort=" << port
        << "\nMaxConnections=2\n"
        << "ReserveConnections=2\n";
    const double startMiB = ResetPeak();
    tracelag::Lines log;
    std::vector<tracelag::Lines> received(monitors.size());
    {
        COrvFileTraceServer server(directory.c_str());
        server.LoadOptions(directory + "Trace.ini");
        // The server is the process instance only for the length of the run; it is unregistered at
        // the end, before it leaves its scope.
        COrvTraceServer::SetInstance(&server);
        std::unique_ptr<COrvTraceServerContainer> service = COrvTraceServerContainer::StartMonitor(server);
        std::atomic<bool> stop{false};
        std::vector<std::thread> watchers;
        for (std::size_t i = 0; i < monitors.size(); ++i)
        {
            watchers.emplace_back(Watch, port, monitors[i], std::cref(stop), std::ref(received[i]));
        }
        // Sleeping until a deadline that grows by 10 ms each tick keeps the rate at 2000 lines a
        // second, whatever time the traces themselves take.
        std::thread tracer(
            [&stop]
            {
                auto next = std::chrono::steady_clock::now();
                for (long line = 0; !stop;)
                {
                    for (long i = 0; i < kLinesPerSecond / 100; ++i, ++line)
                    {
                        TraceIf(GetGlobalTrace(), TRACE_INFO, [&](std::ostream& text) { text << "line " << line; });
                    }
                    next += std::chrono::milliseconds(10);
                    std::this_thread::sleep_until(next);
                }
            });
        std::size_t read = 0;
        const std::string file = server.GetFileName();
        // Every 100 ms the log is reopened and read on from the offset already counted, until
        // kDuration has passed.
        for (const auto end = std::chrono::steady_clock::now() + kDuration; std::chrono::steady_clock::now() < end;)
        {
            std::ifstream in(file, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(read));
            std::string line;
            // A last line without its newline is left for the next poll, because read has not
            // moved past it; adding size + 1 counts the newline, so a 20-character line moves the
            // offset by 21.
            while (std::getline(in, line) && !in.eof())
            {
                read += line.size() + 1;
                log.Add(line);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // Stopping follows a fixed order: the tracer and the monitors end before the service, and
        // the service ends before the server is unregistered.
        stop = true;
        tracer.join();
        for (std::thread& watcher : watchers)
        {
            watcher.join();
        }
        service.reset();
        COrvTraceServer::SetInstance(nullptr);
    }
    std::filesystem::remove_all(directory);
    std::printf("%-26s %8ld %12ld", label, log.count, log.maxLagMs);
    for (const tracelag::Lines& lines : received)
    {
        std::printf(" %8ld %10ld", lines.count, lines.maxLagMs);
    }
    // Each monitor pair " %8ld %10ld" takes 20 characters, so with no monitors 40 spaces keep the
    // peak column aligned.
    std::printf("%*s %10.1f\n", static_cast<int>(20 * (2 - received.size())), "", PeakMiB() - startMiB);
}

void MeasureStop()
{
    CBenchServer server;
    // The port goes up by one each round, so every pool binds a port of its own.
    uint16_t port = 15731;
    std::printf("\n%-22s %10s\n", "listening connections", "stop [ms]");
    for (int reserve : {1, 4, 16, 32})
    {
        auto pool = std::make_unique<COrvTraceServerContainer>(32, reserve, "127.0.91.1", port++, server);
        // Every listening connection settles into its accept turns first.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // Only the destruction of the pool is timed.
        const auto start = std::chrono::steady_clock::now();
        pool.reset();
        const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        std::printf("%-22d %10.0f\n", reserve, took.count());
    }
}
} // namespace

int main()
{
    // kDuration.count() is cast to long long to match %lld.
    std::printf("%ld lines a second for %lld s; lag = largest time from tracing a line to its arrival\n",
                kLinesPerSecond, static_cast<long long>(kDuration.count()));
    std::printf("%-26s %8s %12s %8s %10s %8s %10s %10s\n", "monitors", "log", "lag [ms]", "slow", "lag [ms]", "prompt",
                "lag [ms]", "peak [MiB]");
    MeasureLag("none", {});
    MeasureLag("slow (0.9 s) and prompt", {std::chrono::milliseconds(900), std::chrono::milliseconds(0)});
    MeasureStop();
    return 0;
}
