// The programming engine against simulated parts with no busy time: write and verify of
// 1 MiB into an M25P80, read of a whole M25P128 (16 MiB). For each operation: the requests
// sent, bytes/s, the measured time, and the lower bound the protocol allows on this machine
// (every request's raw loopback round trip at its frame sizes, measured in the same run).
// Target: at most 1.5 times the bound. Operations and round trips are each the best of a
// few rounds, so that load from other processes distorts the ratio less.
// Then what the engine costs the machine while a gateway takes its time: against a
// gateway in a process of its own that answers every transfer after 150 us, the CPU time
// of this process per request (target: at most 30 us) and over the wall time of a write
// and verify of 1 MiB (target: at most 0.35). Beside the first, the floor this machine
// sets for it: the CPU of one thread's raw blocking round trip against such a gateway,
// with no client library and no thread to hand the answer over.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "CNexbridClientSPI.h"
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
// How long the slow gateway takes for each transfer, and the CPU the engine may spend
// meanwhile: per request, and as a share of the wall time.
constexpr std::chrono::microseconds AnswerTime(150);
constexpr double TargetCpuPerRequestUs = 30.0;
constexpr double TargetCpuShare = 0.35;
constexpr std::chrono::milliseconds FloorTime(1000);

// Passes every transfer to the part, answering no sooner than answerTime after it came,
// and counts the transfers by their size.
class CountingTarget : public SimSpiTarget
{
public:
    explicit CountingTarget(std::unique_ptr<SimMemoryPart> part, std::chrono::microseconds answerTime = {})
        : m_poPart(std::move(part)), m_oAnswerTime(answerTime)
    {
    }

    std::vector<uint8_t> Transfer(const std::vector<uint8_t>& tx) override
    {
        const auto answerAt = std::chrono::steady_clock::now() + m_oAnswerTime;
        {
            std::lock_guard lock(m_oMutex);
            ++m_oSizes[tx.size()];
        }
        std::vector<uint8_t> rx = m_poPart->Transfer(tx);
        // Spins: a sleep would overshoot, and this CPU is the gateway's, not the engine's.
        while (std::chrono::steady_clock::now() < answerAt)
        {
        }
        return rx;
    }
    std::map<size_t, long> TakeSizes()
    {
        std::lock_guard lock(m_oMutex);
        return std::exchange(m_oSizes, {});
    }

private:
    std::unique_ptr<SimMemoryPart> m_poPart;
    std::chrono::microseconds m_oAnswerTime;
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

std::unique_ptr<CHexProgrammer> Engine(CHexfile* image, const std::string& address, uint16_t port,
                                       const CEEPromType& type)
{
    auto engine = std::make_unique<CHexProgrammer>(image);
    engine->SetConnection(address.c_str(), port);
    engine->SetSpiParameters(20000000, 2, 0, 0, ERASE_TYPE_AUTOMATIC);
    engine->SetDevice(type);
    return engine;
}

int Fail(const char* what, int result)
{
    std::fprintf(stderr, "%s failed: 0x%x %s\n", what, result, CHexProgrammer::ErrorText(result).c_str());
    return 1;
}

CountingTarget& Attach(SimGateway& gateway, const char* name, std::chrono::microseconds answerTime = {})
{
    auto part = SimCreatePart(name);
    part->SetTimeScale(0.0);
    auto target = std::make_unique<CountingTarget>(std::move(part), answerTime);
    return static_cast<CountingTarget&>(gateway.SetSpiTarget(std::move(target)));
}

long Total(const std::map<size_t, long>& sizes)
{
    long total = 0;
    for (const auto& entry : sizes)
        total += entry.second;
    return total;
}

// An M25P80 behind a gateway that answers after AnswerTime, in a process of its own so
// that its CPU time is not counted as the engine's. Started while this process has no
// other thread, so that the forked copy has every thread it needs.
class CSlowGatewayProcess
{
public:
    CSlowGatewayProcess()
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        m_iPid = ::fork();
        if (m_iPid == 0)
        {
            // Closes the other ends, and those of any gateway started before, so that
            // each gateway sees its own end.
            KeepOnly(toChild[0], fromChild[1]);
            ::_exit(Serve(toChild[0], fromChild[1]));
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_iToChild = toChild[1];
        m_iFromChild = fromChild[0];
        const std::string line = ReadLine();
        char address[64] = {};
        unsigned port = 0;
        if (std::sscanf(line.c_str(), "%63s %u", address, &port) == 2)
        {
            m_sAddress = address;
            m_wPort = static_cast<uint16_t>(port);
        }
    }
    ~CSlowGatewayProcess()
    {
        Finish();
        if (m_iPid > 0)
            ::waitpid(m_iPid, nullptr, 0);
    }
    CSlowGatewayProcess(const CSlowGatewayProcess&) = delete;
    CSlowGatewayProcess& operator=(const CSlowGatewayProcess&) = delete;

    bool IsRunning() const { return m_wPort != 0; }
    const std::string& Address() const { return m_sAddress; }
    uint16_t Port() const { return m_wPort; }
    // Ends the gateway; the transfers it answered.
    long Finish()
    {
        if (m_iToChild < 0)
            return 0;
        ::close(m_iToChild);
        m_iToChild = -1;
        const long transfers = std::atol(ReadAll().c_str());
        ::close(m_iFromChild);
        return transfers;
    }

private:
    static void KeepOnly(int first, int second)
    {
        const auto [low, high] = std::minmax({static_cast<unsigned>(first), static_cast<unsigned>(second)});
        const auto closeBetween = [](unsigned from, unsigned to)
        {
            if (from <= to)
                ::close_range(from, to, 0);
        };
        closeBetween(STDERR_FILENO + 1, low - 1);
        closeBetween(low + 1, high - 1);
        closeBetween(high + 1, ~0U);
    }
    static int Serve(int input, int output)
    {
        SimGateway gateway;
        gateway.SetRecording(false);
        if (!gateway.StartOnFreeLoopback(0))
            return 1;
        CountingTarget& target = Attach(gateway, "M25P80", AnswerTime);
        const std::string where = gateway.Address() + " " + std::to_string(gateway.Port()) + "\n";
        if (::write(output, where.data(), where.size()) < 0)
            return 1;
        char end = 0;
        while (::read(input, &end, 1) > 0)
        {
        }
        const std::string transfers = std::to_string(Total(target.TakeSizes()));
        return ::write(output, transfers.data(), transfers.size()) < 0 ? 1 : 0;
    }
    std::string ReadLine()
    {
        std::string line;
        char c = 0;
        while (::read(m_iFromChild, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    // Up to the child's end.
    std::string ReadAll()
    {
        std::string text;
        char block[256];
        ssize_t got;
        while ((got = ::read(m_iFromChild, block, sizeof block)) > 0)
            text.append(block, static_cast<size_t>(got));
        return text;
    }

    pid_t m_iPid = -1;
    int m_iToChild = -1;
    int m_iFromChild = -1;
    std::string m_sAddress;
    uint16_t m_wPort = 0;
};

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// CPU microseconds of one raw blocking round trip against the slow gateway: a status
// poll, the engine's commonest request.
double RawRoundTripCpuUs(const CSlowGatewayProcess& gateway)
{
    const std::vector<uint8_t> telegram =
        SimTelegram::Make(CNexbridClientSPI::CommandDataReq, 1, std::vector<uint8_t>{0x05, 0x00}).Encode();
    const std::vector<char> request(telegram.begin(), telegram.end());
    const double cpuBefore = CpuSeconds();
    // The confirmation adds the return code.
    const PingPongFigures figures =
        MeasureServerPingPong(gateway.Address().c_str(), gateway.Port(), request, request.size() + 1, FloorTime);
    return figures.roundTrips > 0 ? (CpuSeconds() - cpuBefore) * 1e6 / static_cast<double>(figures.roundTrips) : 0.0;
}

const char* Verdict(bool met)
{
    return met ? "met" : "missed";
}
} // namespace

int main()
{
    CSlowGatewayProcess slowGateway;
    CSlowGatewayProcess floorGateway;
    const CEEPromType m25p80Type = TypeNamed("M25P80");
    CHexfile image;
    std::vector<uint8_t> data(1 << 20);
    std::mt19937 random(1);
    for (auto& byte : data)
        byte = static_cast<uint8_t>(random());
    image.AddBlock(0, data.data(), static_cast<uint32_t>(data.size()));

    // First, while no other gateway in this process runs threads of its own.
    if (!slowGateway.IsRunning() || !floorGateway.IsRunning())
    {
        std::fprintf(stderr, "the slow simulated gateway did not start\n");
        return 1;
    }
    const double cpuBefore = CpuSeconds();
    const auto slowStart = std::chrono::steady_clock::now();
    int result = Engine(&image, slowGateway.Address(), slowGateway.Port(), m25p80Type)->Write();
    if (result == 0)
        result = Engine(&image, slowGateway.Address(), slowGateway.Port(), m25p80Type)->Verify();
    const double slowSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - slowStart).count();
    const double slowCpu = CpuSeconds() - cpuBefore;
    const long slowRequests = slowGateway.Finish();
    if (result != 0)
        return Fail("write and verify through the slow gateway", result);
    const double floorCpuUs = RawRoundTripCpuUs(floorGateway);
    floorGateway.Finish();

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
    const auto makeWriter = [&] { return Engine(&image, gateway.Address(), gateway.Port(), m25p80Type); };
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
    const double readSeconds = BestTime([&] { return Engine(&memory, gateway.Address(), gateway.Port(), m25p128Type); },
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

    const double cpuPerRequestUs = slowRequests > 0 ? slowCpu * 1e6 / static_cast<double>(slowRequests) : 0.0;
    const double cpuShare = slowSeconds > 0.0 ? slowCpu / slowSeconds : 0.0;
    std::printf("\nwrite and verify 1 MiB M25P80, the gateway answering after %lld us: %ld requests, %.3f s, "
                "%.3f s CPU\n",
                static_cast<long long>(AnswerTime.count()), slowRequests, slowSeconds, slowCpu);
    std::printf("%-36s %8.1f   target <= %4.1f %8s\n", "CPU per request (us)", cpuPerRequestUs, TargetCpuPerRequestUs,
                Verdict(slowRequests > 0 && cpuPerRequestUs <= TargetCpuPerRequestUs));
    std::printf("%-36s %8.1f   the floor: one thread's raw round trip\n", "  CPU per raw round trip (us)", floorCpuUs);
    std::printf("%-36s %8.2f   target <= %4.2f %8s\n", "CPU over wall time", cpuShare, TargetCpuShare,
                Verdict(slowRequests > 0 && cpuShare <= TargetCpuShare));
    return 0;
}
