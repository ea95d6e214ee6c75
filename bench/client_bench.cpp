// DATA REQ round trips through CNexbridClientSPI against the simulated
// gateway, next to two floors of the same frame sizes: a raw loopback TCP
// ping-pong, and raw DATA REQ frames sent to the simulated gateway without
// the client library. Target: the client costs at most 1.5 times the raw
// ping-pong per request.
//
// The figures are measured in alternating rounds and the best round of each
// is kept, so that load from other processes distorts the ratios less.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "CNexbridClientSPI.h"
#include "LoopbackPingPong.h"
#include "SimGateway.h"

namespace
{
constexpr std::chrono::milliseconds RoundTime(300);
constexpr int Rounds = 5;
constexpr int WarmUpRequests = 200;
// Most a request through the client may cost, in raw round trips.
constexpr double TargetRatio = 1.5;

// Microseconds per request of one round; 0 after a failure, reported in
// failure.
double MeasureClientRound(CNexbridClientSPI& client, int dataSize, int& failure)
{
    std::vector<char> tx(static_cast<size_t>(dataSize), '\xA5');
    std::vector<char> rx(static_cast<size_t>(dataSize));
    const auto request = [&] { return client.DataReq(tx.data(), dataSize, rx.data(), dataSize); };
    for (int i = 0; i < WarmUpRequests && failure == 0; ++i)
        failure = request();
    using Clock = std::chrono::steady_clock;
    long requests = 0;
    const auto start = Clock::now();
    const auto end = start + RoundTime;
    while (failure == 0 && Clock::now() < end)
    {
        failure = request();
        ++requests;
    }
    if (failure != 0)
        return 0.0;
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / static_cast<double>(requests);
}

double Best(double best, double measured)
{
    return best == 0.0 ? measured : std::min(best, measured);
}
} // namespace

int main()
{
    SimGateway gateway;
    gateway.SetRecording(false);
    if (!gateway.StartOnFreeLoopback())
    {
        std::fprintf(stderr, "simulated gateway: %s\n", gateway.LastError().c_str());
        return 1;
    }
    CNexbridClientSPI client(5000);
    client.SetName("bench");
    int result = client.Connect(gateway.Address().c_str(), 0);
    if (result == 0)
        result = client.Open();
    if (result != 0)
    {
        std::fprintf(stderr, "client: 0x%x %s\n", result, CNexbridClient::GetErrorText(result).c_str());
        return 1;
    }

    std::printf("microseconds per round trip, best of %d rounds of %lld ms\n", Rounds,
                static_cast<long long>(RoundTime.count()));
    std::printf("%10s %12s %10s %10s %10s %12s %8s\n", "data bytes", "client req/s", "client", "raw", "gateway",
                "client/raw", "target");
    for (const int dataSize : {0, 256, 4096})
    {
        const std::vector<uint8_t> telegram =
            SimTelegram::Make(CNexbridClientSPI::CommandDataReq, 1, std::vector<uint8_t>(dataSize, 0xA5)).Encode();
        const std::vector<char> requestFrame(telegram.begin(), telegram.end());
        // The confirmation adds the return code.
        const size_t replySize = requestFrame.size() + 1;
        double clientUs = 0.0;
        double rawUs = 0.0;
        double gatewayUs = 0.0;
        int failure = 0;
        for (int round = 0; round < Rounds && failure == 0; ++round)
        {
            clientUs = Best(clientUs, MeasureClientRound(client, dataSize, failure));
            rawUs = Best(rawUs,
                         MeasureLoopbackPingPong(requestFrame.size(), replySize, RoundTime).MicrosecondsPerRoundTrip());
            gatewayUs = Best(gatewayUs, MeasureServerPingPong(gateway.Address().c_str(), gateway.Port(), requestFrame,
                                                              replySize, RoundTime)
                                            .MicrosecondsPerRoundTrip());
        }
        if (failure != 0)
        {
            std::fprintf(stderr, "DATA REQ of %d bytes failed: 0x%x %s\n", dataSize, failure,
                         CNexbridClient::GetErrorText(failure).c_str());
            return 1;
        }
        const double ratio = rawUs > 0.0 ? clientUs / rawUs : 0.0;
        std::printf("%10d %12.0f %10.1f %10.1f %10.1f %12.2f %8s\n", dataSize, 1e6 / clientUs, clientUs, rawUs,
                    gatewayUs, ratio, ratio > 0.0 && ratio <= TargetRatio ? "met" : "missed");
    }
    std::printf("raw: loopback TCP ping-pong; gateway: raw DATA REQ frames to the simulated gateway; "
                "target: client/raw <= %.2f\n",
                TargetRatio);
    client.Close();
    client.Disconnect();
    return 0;
}
