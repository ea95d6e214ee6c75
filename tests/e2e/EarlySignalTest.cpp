// SIGTERM, SIGINT and SIGHUP from the first instants of the real program on: a batch job
// ends cancelled (163) with nothing written, "set" sends no values, and the main window
// ends quietly (0), never by the signal's default action.
//
// The instants count from the command's first instruction, which holds the three signals
// back (they show as blocked) until the program beside it has loaded the toolkit's
// libraries, several milliseconds on a loaded machine, and installed its handlers (they
// show as caught). Before that first instruction no program can catch a signal.

#include "BatchE2ESupport.h"
#include "SimGateway.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestDeadline.h"

using namespace e2e;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace
{
constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Milliseconds after the command began; 5 ms again and again.
constexpr int kInstantsMs[] = {0, 1, 5, 2, 5, 10, 5, 20, 5, 50, 5, 100};
constexpr int kRunsPerSignal = 50;

// How far the process is with SIGTERM: its own code holds it back, or catches it.
struct TermState
{
    bool held = false;
    bool caught = false;
};

TermState TermStateOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    TermState state;
    for (std::string line; std::getline(status, line);)
    {
        const bool blocked = line.rfind("SigBlk:", 0) == 0;
        if (blocked || line.rfind("SigCgt:", 0) == 0)
            (blocked ? state.held : state.caught) =
                (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
    }
    return state;
}

struct SignalledRun
{
    int status = -1;
    std::string err;
    std::string what; // signal and instant, for the messages
    // Sent while the program was still loading: the command held the signal back and no
    // handler was there yet.
    bool whileLoading = false;
};

// Runs argv, sends number instantMs after it began (and ready() holds) and waits
// for its end.
SignalledRun SignalAfterStart(
    const std::vector<std::string>& argv, const ScratchDirectory& scratch, int number, int instantMs,
    const std::function<bool()>& ready = [] { return true; })
{
    SignalledRun run;
    run.what = "signal " + std::to_string(number) + " at " + std::to_string(instantMs) + " ms";
    const std::string errPath = scratch.File("stderr");
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (err < 0)
        return run;
    ChildProcess job(argv, EnvironmentWith("HOME", scratch.Path()), err);
    ::close(err);
    const auto begun = [&]
    {
        const TermState state = TermStateOf(job.Pid());
        return state.held || state.caught;
    };
    if (!WaitUntil([&] { return begun() && ready(); }))
    {
        run.what += ": the command did not begin, or the gateway heard nothing, in time";
        return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(instantMs));
    const TermState state = TermStateOf(job.Pid());
    run.whileLoading = state.held && !state.caught;
    job.Signal(number);
    run.status = job.Wait();
    run.err = ReadFile(errPath);
    return run;
}

// Each signal from its own thread against a gateway of its own, which start starts, so
// that the runs take seconds, not a minute.
template <typename Start, typename Runs>
std::vector<SignalledRun> ForEachSignal(Start&& start, Runs&& runs)
{
    std::vector<std::vector<SignalledRun>> results(std::size(kSignals));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(kSignals); ++i)
        threads.emplace_back(
            [&, i]
            {
                ScratchDirectory scratch;
                SimGateway gateway;
                if (start(gateway))
                    results[i] = runs(kSignals[i], gateway, scratch);
                else
                    results[i] = {{-1, gateway.LastError(), "the gateway did not start"}};
            });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<SignalledRun> all;
    for (const std::vector<SignalledRun>& result : results)
        all.insert(all.end(), result.begin(), result.end());
    return all;
}

// Each run ended cancelled, with its line, and without the fault its test appended to
// its standard error after mark.
void ExpectCancelled(const std::vector<SignalledRun>& runs, const std::string& mark)
{
    for (const SignalledRun& run : runs)
    {
        EXPECT_EQ(163, run.status) << run.what << "\n" << run.err;
        EXPECT_THAT(run.err, StartsWith("Ferrowrite: result 0x3000000: ")) << run.what;
        EXPECT_THAT(run.err, ::testing::Not(HasSubstr(mark))) << run.what;
    }
}

std::vector<std::string> FilesIn(const ScratchDirectory& scratch)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.Path()))
        if (entry.is_regular_file() && entry.path().filename() != "stderr")
            names.push_back(entry.path().filename().string());
    return names;
}

// A read of a part whose every transfer is answered late: the job still runs at the
// last instant, so that each signal meets it before it starts or while it reads.
TEST(EarlySignalTest, BatchJobEndsCancelledAndWritesNothing)
{
    const std::vector<SignalledRun> runs =
        ForEachSignal([](SimGateway& gateway) { return StartSlowGateway(gateway, "M95128"); },
                      [](int number, SimGateway& gateway, const ScratchDirectory& scratch)
                      {
                          std::vector<SignalledRun> signalled;
                          for (int i = 0; i < kRunsPerSignal; ++i)
                          {
                              const std::string path = scratch.File("read" + std::to_string(i) + ".hex");
                              SignalledRun run =
                                  SignalAfterStart({FerrowritePath(), "read", "-ipaddress", gateway.Address(),
                                                    "-eeprom", "M95128", "-nowindow", "-file", path},
                                                   scratch, number, kInstantsMs[i % std::size(kInstantsMs)]);
                              for (const std::string& name : FilesIn(scratch))
                                  run.err += "\nleft behind: " + name;
                              signalled.push_back(std::move(run));
                          }
                          return signalled;
                      });
    EXPECT_EQ(runs.size(), std::size(kSignals) * kRunsPerSignal);
    ExpectCancelled(runs, "left behind");
    // The runs at the first instants meet the program while it loads its libraries, the
    // moments in which a signal once ended it by its default action.
    EXPECT_GT(std::count_if(runs.begin(), runs.end(), [](const SignalledRun& run) { return run.whileLoading; }), 0)
        << "no signal came while the program was loading";
}

// "set" checks for a signal before it connects and before it sends the values: with OPEN
// answered late, a signal before the connect or while OPEN waits ends the command
// cancelled without them.
TEST(EarlySignalTest, SetSendsNoValuesAfterASignal)
{
    const auto start = [](SimGateway& gateway)
    {
        SimFault late;
        late.kind = SimFaultKind::LateReply;
        late.delay = std::chrono::milliseconds(300);
        gateway.InjectFault(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kOpen), late, SimGateway::kForever);
        return gateway.StartOnFreeLoopback(5002);
    };
    const std::vector<SignalledRun> runs = ForEachSignal(
        start,
        [](int number, SimGateway& gateway, const ScratchDirectory& scratch)
        {
            const auto opening = [&]
            {
                const std::vector<SimTelegram> received = gateway.Received();
                return !received.empty() &&
                       received.back().command == SimCommand::Generic(SimDeviceType::Spi, SimCommand::kOpen);
            };
            const std::vector<std::string> set = {FerrowritePath(), "set", "-ipaddress", gateway.Address()};
            std::vector<SignalledRun> signalled;
            for (const bool duringOpen : {false, true})
            {
                gateway.ClearReceived();
                SignalledRun run = duringOpen ? SignalAfterStart(set, scratch, number, 0, opening)
                                              : SignalAfterStart(set, scratch, number, 5);
                run.what += duringOpen ? " while OPEN waits" : "";
                for (const SimTelegram& telegram : gateway.Received())
                    if (telegram.command == SimCommand::kSpiSetGlobals)
                        run.err += "\nSET_GLOBALS sent";
                signalled.push_back(std::move(run));
            }
            return signalled;
        });
    ExpectCancelled(runs, "SET_GLOBALS sent");
}

// The main window on a display of the test's own, one program after the other: each
// ends as Quit ends it, with status 0.
const char kArguments[] = "ferro=$1; dir=$2";
const char kBody[] = R"sh(
under_way() {
  for mask in $(sed -n 's/^Sig\(Blk\|Cgt\):[[:space:]]*//p' /proc/$1/status 2>/dev/null); do
    [ $((0x$mask & 0x4000)) -ne 0 ] && return 0
  done
  return 1
}
for signal in TERM INT HUP; do
  for instant in 0 0.005 0.05; do
    HOME=$dir env --default-signal=INT "$ferro" & f=$!
    end=$(($(now) + 20 * slowdown))
    until under_way $f; do
      [ "$(now)" -lt $end ] || fail "the command did not begin within $((20 * slowdown)) s"
    done
    sleep $instant
    kill -s $signal $f
    end=$(($(now) + 20 * slowdown))
    while kill -0 $f 2>/dev/null && [ "$(now)" -lt $end ]; do sleep 0.05; done
    kill -0 $f 2>/dev/null && fail "the program did not end within $((20 * slowdown)) s after $signal at $instant s"
    wait $f
    echo "$signal at $instant s: status=$?"
  done
done
true & f=$!
)sh";

TEST(EarlySignalTest, MainWindowEndsQuietly)
{
    ScratchDirectory scratch;
    const ProcessResult result = e2e::Run(
        {"/bin/sh", "-c", OwnDisplayScript(kArguments, kBody), "sh", FerrowritePath(), scratch.Path()}, scratch.Path());
    size_t runs = 0;
    for (size_t at = result.out.find(": status="); at != std::string::npos; at = result.out.find(": status=", at + 1))
    {
        ++runs;
        const size_t lineStart = result.out.rfind('\n', at) + 1;
        const std::string line = result.out.substr(lineStart, result.out.find('\n', at) - lineStart);
        EXPECT_THAT(line, HasSubstr(": status=0")) << line;
    }
    EXPECT_EQ(9u, runs) << result.out << result.err;
}

// The command without the program beside it says what is missing and ends as a shell
// ends a command it cannot run.
TEST(EarlySignalTest, CommandWithoutTheProgramSaysWhatIsMissing)
{
    ScratchDirectory scratch;
    const std::string command = scratch.File("ferrowrite");
    std::filesystem::copy_file(FerrowritePath(), command);
    const ProcessResult result = e2e::Run({command, "read"}, scratch.Path());
    EXPECT_EQ(127, result.status);
    EXPECT_EQ("Ferrowrite: error: " + scratch.File("ferrowrite-bin") + ": No such file or directory\n", result.err);
}

} // namespace
