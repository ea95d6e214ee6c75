// The programming engine against simulated parts with no busy time: write and verify of
// 1 MiB into an M25P80, read of a whole M25P128 (16 MiB). For each operation: the requests
// sent, bytes/s, the measured time, and the lower bound the protocol allows on this machine
// (every request's raw loopback round trip at its frame sizes, measured in the same run).
// Target: at most 1.5 times the bound. Operations and round trips are each the best of a
// few rounds, so that load from other processes distorts the ratio less.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CEEPromBuiltinTypes.h"
#include "CHexProgrammer.h"
#include "CNexbridTelegram.h"
#include "LoopbackPingPong.h"
#include "SimGateway.h"
#include "SimPartFactory.h"

namespace
{
constexpr std::chrono::milliseconds PingPongTime(100);
constexpr int Rounds = 3;
// Most an operation may take, in multiples of its bound.
constexpr double TargetRatio = 1.5;

// Passes every transfer to the part and counts the transfers by their size.
class CountingTarget : public SimSpiTarget
{
public:
    explicit CountingTarget(std::unique_ptr<SimMemoryPart> part) : m_poPart(std::move(part)) {}

    std::vector<uint8_t> Transfer(const std::vector<uint8_t>& tx) override
    {
        {
            std::lock_guard lock(m_oMutex);
            ++m_oSizes[tx.size()];
        }
        return m_poPart->Transfer(tx);
    }
    std::map<size_t, long> TakeSizes()
    {
        std::lock_guard lock(m_oMutex);
        return std::exchange(m_oSizes, {});
    }

private:
    std::unique_ptr<SimMemoryPart> m_poPart;
    std::mutex m_oMutex;
    std::map<size_t, long> m_oSizes;
};

CEEPromType TypeNamed(const std::string& name)
{
    for (const CEEPromType& type : BuiltinEEPromTypes())
        if (type.GetName() == name)
            return type;
    return CEEPromType();
}

// Seconds that the raw loopback ping-pong needs for the same transfers.
double LowerBound(const std::map<size_t, long>& sizes, long& requests)
{
    double seconds = 0.0;
    requests = 0;
    for (const auto& [size, count] : sizes)
    {
        // A DATA REQ frame carries the transfer; its confirmation adds the return code.
        const size_t frame = static_cast<size_t>(CNexbridTelegram::MinFrameSize) + size;
        double best = 0.0;
        for (int round = 0; round < Rounds; ++round)
        {
            const double us = MeasureLoopbackPingPong(frame, frame + 1, PingPongTime).MicrosecondsPerRoundTrip();
            best = round == 0 ? us : std::min(best, us);
        }
        seconds += count * best / 1e6;
        requests += count;
    }
    return seconds;
}

void Report(const char* operation, long long bytes, double seconds, const std::map<size_t, long>& sizes)
{
    long requests = 0;
    const double bound = LowerBound(sizes, requests);
    const double ratio = bound > 0.0 ? seconds / bound : 0.0;
    std::printf("%-22s %10ld %12.0f %10.3f %10.3f %7.2f %8s\n", operation, requests, bytes / seconds, seconds, bound,
                ratio, ratio > 0.0 && ratio <= TargetRatio ? "met" : "missed");
}

// The best time of a few runs; each run gets a fresh engine from makeEngine.
template <typename MakeEngine, typename Operation>
double BestTime(MakeEngine&& makeEngine, Operation&& operation, int& result)
{
    double best = 0.0;
    for (int round = 0; round < Rounds && result == 0; ++round)
    {
        auto engine = makeEngine();
        const auto start = std::chrono::steady_clock::now();
        result = operation(*engine);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = round == 0 ? seconds : std::min(best, seconds);
    }
    return best;
}

std::unique_ptr<CHexProgrammer> Engine(CHexfile* image, const SimGateway& gateway, const CEEPromType& type)
{
    auto engine = std::make_unique<CHexProgrammer>(image);
    engine->SetConnection(gateway.Address().c_str(), gateway.Port());
    engine->SetSpiParameters(20000000, 2, 0, 0, ERASE_TYPE_AUTOMATIC);
    engine->SetDevice(type);
    return engine;
}

int Fail(const char* what, int result)
{
    std::fprintf(stderr, "%s failed: 0x%x %s\n", what, result, CHexProgrammer::ErrorText(result).c_str());
    return 1;
}

CountingTarget& Attach(SimGateway& gateway, const char* name)
{
    auto part = SimCreatePart(name);
    part->SetTimeScale(0.0);
    auto target = std::make_unique<CountingTarget>(std::move(part));
    return static_cast<CountingTarget&>(gateway.SetSpiTarget(std::move(target)));
}
} // namespace

int main()
{
    SimGateway gateway;
    gateway.SetRecording(false);
    if (!gateway.StartOnFreeLoopback(0))
    {
        std::fprintf(stderr, "simulated gateway: %s\n", gateway.LastError().c_str());
        return 1;
    }
    std::printf("%-22s %10s %12s %10s %10s %7s %8s\n", "operation", "requests", "bytes/s", "seconds", "bound s",
                "ratio", "target");

    CountingTarget& m25p80 = Attach(gateway, "M25P80");
    const CEEPromType m25p80Type = TypeNamed("M25P80");
    CHexfile image;
    std::vector<uint8_t> data(1 << 20);
    std::mt19937 random(1);
    for (auto& byte : data)
        byte = static_cast<uint8_t>(random());
    image.AddBlock(0, data.data(), static_cast<uint32_t>(data.size()));
    const auto makeWriter = [&] { return Engine(&image, gateway, m25p80Type); };
    int result = 0;
    const double writeSeconds = BestTime(
        makeWriter, [](CHexProgrammer& engine) { return engine.Write(); }, result);
    if (result != 0)
        return Fail("write", result);
    const auto writeSizes = m25p80.TakeSizes();
    const double verifySeconds = BestTime(
        makeWriter, [](CHexProgrammer& engine) { return engine.Verify(); }, result);
    if (result != 0)
        return Fail("verify", result);
    const auto verifySizes = m25p80.TakeSizes();

    CountingTarget& m25p128 = Attach(gateway, "M25P128");
    const CEEPromType m25p128Type = TypeNamed("M25P128");
    CHexfile memory;
    memory.AddBlock(0, nullptr, m25p128Type.GetSize());
    const double readSeconds = BestTime([&] { return Engine(&memory, gateway, m25p128Type); },
                                        [](CHexProgrammer& engine) { return engine.Read(); }, result);
    if (result != 0)
        return Fail("read", result);
    const auto readSizes = m25p128.TakeSizes();

    // Counted over all rounds: a round's requests are the count divided by the rounds.
    const auto perRound = [](std::map<size_t, long> sizes)
    {
        for (auto& entry : sizes)
            entry.second /= Rounds;
        return sizes;
    };
    Report("write 1 MiB M25P80", static_cast<long long>(data.size()), writeSeconds, perRound(writeSizes));
    Report("verify 1 MiB M25P80", static_cast<long long>(data.size()), verifySeconds, perRound(verifySizes));
    Report("read 16 MiB M25P128", m25p128Type.GetSize(), readSeconds, perRound(readSizes));
    std::printf("bound: the requests' raw loopback round trips; target: ratio <= %.2f\n", TargetRatio);
    return 0;
}
