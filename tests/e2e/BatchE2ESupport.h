#pragma once
// Runs the real ferrowrite executable and the simulated gateway executable as child
// processes, and builds and parses the image files they exchange.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "ScratchDirectory.h"

class SimGateway;

namespace e2e
{

using ::ProcessResult;

// Runs argv[0] with the arguments and waits for it; HOME is the scratch directory so
// the toolkit's registry store stays there.
inline ProcessResult Run(const std::vector<std::string>& argv, const std::string& home)
{
    return RunProcess(argv, EnvironmentWith("HOME", home));
}

// The current environment of a machine without a display: HOME set to home, and DISPLAY
// removed, or set to display when one is given (one that cannot be reached).
std::vector<std::string> EnvironmentWithoutDisplay(const std::string& home, const std::string& display = {});

// Runs argv as Run does, in EnvironmentWithoutDisplay.
inline ProcessResult RunWithoutDisplay(const std::vector<std::string>& argv, const std::string& home,
                                       const std::string& display = {})
{
    return RunProcess(argv, EnvironmentWithoutDisplay(home, display));
}

// Runs argv as an ordinary user, as Run does: as nobody when the tests run as root, to
// whom every file is writable. The scratch directory becomes writable by all, and the
// display's authority is copied into it so that nobody may use the display.
ProcessResult RunAsOrdinaryUser(const std::vector<std::string>& argv, const ScratchDirectory& scratch);

// The simulated gateway executable on a free loopback address at port 5002.
class GatewayProcess
{
public:
    // timeScale: factor on the parts' busy times; preset: bytes from address 0.
    GatewayProcess(const std::string& memory, const ScratchDirectory& scratch, double timeScale = 0.001,
                   const std::vector<uint8_t>& preset = {});
    ~GatewayProcess();
    GatewayProcess(const GatewayProcess&) = delete;
    GatewayProcess& operator=(const GatewayProcess&) = delete;

    // Only a running gateway tells its address.
    bool IsRunning() const { return !m_sAddress.empty(); }
    const std::string& Address() const { return m_sAddress; }
    // The whole memory as the gateway holds it now.
    std::vector<uint8_t> Memory();

private:
    std::string m_sDumpPath;
    std::optional<ChildProcess> m_oProcess;
    std::string m_sAddress;
};

// Starts gateway with the memory part on a free loopback address at the batch mode's
// port, every DATA REQ answered 20 ms late: a job is still running when a test acts on it.
bool StartSlowGateway(SimGateway& gateway, const std::string& memory);

using ByteMap = std::map<uint32_t, uint8_t>;

ByteMap ToByteMap(uint32_t start, const std::vector<uint8_t>& bytes);
std::string IntelHex(const ByteMap& image);
std::string SRecord(const ByteMap& image);
// The data records of an Intel HEX or S-record text; nullopt when a line is not one.
std::optional<ByteMap> ParseIntelHex(const std::string& text);
std::optional<ByteMap> ParseSRecord(const std::string& text);

std::vector<uint8_t> Pattern(size_t length, uint32_t seed);

std::string FerrowritePath();
// The daily logs (Trace<date>.log) in folder, one after the other.
std::string DailyLogs(const std::string& folder);
// Copies the program (the command and the program it starts) into folder, whose files
// then are its own (catalogue, trace switches, log); the path of the command there.
std::string CopyProgramInto(const std::string& folder);

// argv with at most 1 GiB of address space; under the address sanitizer, which
// reserves far more than that for itself, with at most 1 GiB resident and in any one
// allocation instead.
std::vector<std::string> WithBoundedMemory(const std::vector<std::string>& argv);

// The script with $slowdown set to the build's slowdown first, by which the script
// stretches its time limits.
std::string WithSlowdown(const std::string& script);

// A shell script for a window test on a display of its own, which no other test maps
// windows on: the lines that take the script's arguments (they set dir, where the
// display's files go), the start of the display, body (which starts the program as $f
// and may use now, fail, focus and $slowdown), and the wait of up to 20 s (stretched by the
// slowdown) for the program's end. It prints "status=<exit status>", or what did not
// happen. A shell starts a job in the background with SIGINT ignored, which the program
// keeps, as nohup's SIGHUP: a body that sends SIGINT starts the program through
// "env --default-signal=INT".
std::string OwnDisplayScript(const std::string& arguments, const std::string& body);

} // namespace e2e
