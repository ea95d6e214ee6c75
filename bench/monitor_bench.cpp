// How long the end of the trace monitor service takes: the program's exit waits for
// every connection of the pool that listens for a monitor.

#include "COrvTraceServer.h"
#include "COrvTraceServerContainer.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace
{
class CBenchServer : public COrvTraceServer
{
public:
    ~CBenchServer() override { Shutdown(); }
    bool WriteMessage(const COrvTraceMessage&, const char*) override { return true; }
};
} // namespace

int main()
{
    CBenchServer server;
    uint16_t port = 15731;
    std::printf("%-22s %10s\n", "listening connections", "stop [ms]");
    for (int reserve : {1, 4, 16, 32})
    {
        auto pool = std::make_unique<COrvTraceServerContainer>(32, reserve, "127.0.91.1", port++, server);
        // Every listening connection settles into its accept turns first.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const auto start = std::chrono::steady_clock::now();
        pool.reset();
        const auto took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
        std::printf("%-22d %10.0f\n", reserve, took.count());
    }
    return 0;
}
