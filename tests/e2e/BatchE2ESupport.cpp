/*
 * Helpers for end-to-end tests that run the program as a child process against a simulated
 * gateway. They build child environments and start the gateway in one of two ways: in this process
 * with every SPI data request delayed, or as a separate process whose memory is fetched by a
 * signal. They write and parse Intel HEX and S-record text through ByteMap, cutting records into
 * runs of at most 16 bytes. The remaining helpers give repeatable data from a seed and wrap a
 * command in a memory bound or in a shell script that runs the program on a display of its own.
 */
#include "BatchE2ESupport.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Sanitizers.h"
#include "SimGateway.h"
#include "TestDeadline.h"

namespace e2e
{
std::vector<std::string> EnvironmentWithoutDisplay(const std::string& home, const std::string& display)
{
    std::vector<std::string> environment = EnvironmentWith("HOME", home);
    // Every DISPLAY entry is removed first, so an empty display leaves the child with none and a
    // given one leaves exactly one.
    std::erase_if(environment, [](const std::string& entry) { return entry.rfind("DISPLAY=", 0) == 0; });
    if (!display.empty())
        environment.push_back("DISPLAY=" + display);
    return environment;
}

ProcessResult RunAsOrdinaryUser(const std::vector<std::string>& argv, const ScratchDirectory& scratch)
{
    ::chmod(scratch.Path().c_str(), 0777);
    std::vector<std::string> environment = EnvironmentWith("HOME", scratch.Path());
    const char* authority = std::getenv("XAUTHORITY");
    // The authority file is copied with mode 0644 only when running as root with XAUTHORITY set,
    // so that the other user can read it; the environment then points at the copy.
    if (::geteuid() == 0 && authority != nullptr)
    {
        const std::string copy = scratch.Write("Xauthority", ReadFile(authority));
        ::chmod(copy.c_str(), 0644);
        std::erase_if(environment, [](const std::string& entry) { return entry.rfind("XAUTHORITY=", 0) == 0; });
        environment.push_back("XAUTHORITY=" + copy);
    }
    return RunProcess(AsOrdinaryUser(argv), environment);
}

bool StartSlowGateway(SimGateway& gateway, const std::string& memory)
{
    gateway.SetMemoryPart(memory);
    if (!gateway.StartOnFreeLoopback(5002))
        return false;
    SimFault slow;
    // A late reply of 20 ms on every SPI data request, for ever, makes a job last long enough to
    // be signalled in the middle.
    slow.kind = SimFaultKind::LateReply;
    slow.delay = std::chrono::milliseconds(20);
    gateway.InjectFault(SimCommand::kSpiDataReq, slow, SimGateway::kForever);
    return true;
}

GatewayProcess::GatewayProcess(const std::string& memory, const ScratchDirectory& scratch, double timeScale,
                               const std::vector<uint8_t>& preset)
    : m_sDumpPath(scratch.File("gateway-dump.bin"))
{
    std::vector<std::string> argv = {SIMGATEWAY_EXE, "--address",    "auto",
                                     "--port",       "5002",         "--memory",
                                     memory,         "--time-scale", std::to_string(timeScale),
                                     "--dump",       m_sDumpPath};
    if (!preset.empty())
    {
        const std::string presetPath = scratch.File("gateway-preset.bin");
        WriteFile(presetPath, std::string(preset.begin(), preset.end()));
        argv.insert(argv.end(), {"--preset", presetPath});
    }
    m_oProcess.emplace(argv, EnvironmentWith("HOME", scratch.Path()));
    // "listening on ADDR:PORT", or nothing when it could not start.
    const std::string line = m_oProcess->ReadLine();
    const std::string prefix = "listening on ";
    const size_t colon = line.rfind(':');
    if (line.rfind(prefix, 0) == 0 && colon != std::string::npos)
        m_sAddress = line.substr(prefix.size(), colon - prefix.size());
}

GatewayProcess::~GatewayProcess()
{
    m_oProcess->Signal(SIGTERM);
    m_oProcess->Wait();
}

std::vector<uint8_t> GatewayProcess::Memory()
{
    ::unlink(m_sDumpPath.c_str());
    m_oProcess->Signal(SIGUSR1);
    // The dump appears whole, by rename.
    if (!WaitUntil([this] { return ::access(m_sDumpPath.c_str(), F_OK) == 0; }))
        ADD_FAILURE() << "the gateway wrote no memory dump";
    return ReadBytes(m_sDumpPath);
}

ByteMap ToByteMap(uint32_t start, const std::vector<uint8_t>& bytes)
{
    ByteMap map;
    for (size_t i = 0; i < bytes.size(); ++i)
        map[start + static_cast<uint32_t>(i)] = bytes[i];
    return map;
}

namespace
{
std::string Hex(unsigned value, int digits)
{
    char text[16];
    // "%0*X" pads with zeros to the given number of uppercase digits and does not cut a wider
    // value: Hex(5, 4) is "0005".
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// Runs of consecutive addresses, at most 16 bytes each.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Records(const ByteMap& image)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;
    for (const auto& [address, value] : image)
    {
        // A new record starts on the first byte, on a gap in the addresses, or when the current
        // record holds 16 bytes; addresses visited as 0 to 19 and then 40 give records at 0 (16
        // bytes), 16 (4 bytes) and 40 (1 byte).
        if (records.empty() || records.back().first + records.back().second.size() != address ||
            records.back().second.size() == 16)
            records.push_back({address, {}});
        records.back().second.push_back(value);
    }
    return records;
}

bool HexBytes(const std::string& line, size_t from, std::vector<uint8_t>& bytes)
{
    if ((line.size() - from) % 2 != 0)
        return false;
    for (size_t i = from; i + 1 < line.size(); i += 2)
    {
        char* end = nullptr;
        const std::string pair = line.substr(i, 2);
        bytes.push_back(static_cast<uint8_t>(std::strtoul(pair.c_str(), &end, 16)));
        // strtoul must use both characters; a non-hex character leaves end short of the terminator
        // and fails the line.
        if (*end != '\0')
            return false;
    }
    return true;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
    {
        // A trailing carriage return is dropped so that CRLF text parses like LF text, and empty
        // lines are skipped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}
} // namespace

std::string IntelHex(const ByteMap& image)
{
    std::string text;
    for (const auto& [address, data] : Records(image))
    {
        // The checksum is the two's complement of the sum of the count, both address bytes, the
        // zero type byte and the data: one byte 0x12 at address 0 sums to 0x13, giving
        // ":0100000012ED".
        unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8 & 0xFF) + (address & 0xFF);
        text += ":" + Hex(static_cast<unsigned>(data.size()), 2) + Hex(address & 0xFFFF, 4) + "00";
        for (uint8_t byte : data)
        {
            text += Hex(byte, 2);
            sum += byte;
        }
        text += Hex((0x100 - (sum & 0xFF)) & 0xFF, 2) + "\n";
    }
    return text + ":00000001FF\n";
}

std::string SRecord(const ByteMap& image)
{
    std::string text = "S00600004844521B\n";
    for (const auto& [address, data] : Records(image))
    {
        // The count includes the two address bytes and the checksum, hence the + 3.
        const unsigned count = static_cast<unsigned>(data.size()) + 3;
        unsigned sum = count + (address >> 8 & 0xFF) + (address & 0xFF);
        text += "S1" + Hex(count, 2) + Hex(address & 0xFFFF, 4);
        for (uint8_t byte : data)
        {
            text += Hex(byte, 2);
            sum += byte;
        }
        // The checksum is the ones' complement of the sum's low byte: one byte 0x12 at address 0
        // gives count 4, sum 0x16 and "S104000012E9".
        text += Hex(~sum & 0xFF, 2) + "\n";
    }
    return text + "S9030000FC\n";
}

std::optional<ByteMap> ParseIntelHex(const std::string& text)
{
    ByteMap map;
    uint32_t base = 0;
    for (const std::string& line : Lines(text))
    {
        std::vector<uint8_t> bytes;
        // A line must start with ':' and hold exactly the count plus five bytes: the count, two
        // address bytes, the type and the checksum.
        if (line[0] != ':' || !HexBytes(line, 1, bytes) || bytes.size() < 5 || bytes.size() != bytes[0] + 5u)
            return std::nullopt;
        const uint32_t offset = static_cast<uint32_t>(bytes[1] << 8 | bytes[2]);
        // Type 0 stores data at base + offset; type 2 sets the base to its value times 16 and type
        // 4 to its value times 65536, so 0001 gives 0x10000; other types are passed over.
        switch (bytes[3])
        {
        case 0:
            for (size_t i = 0; i < bytes[0]; ++i)
                map[base + offset + static_cast<uint32_t>(i)] = bytes[4 + i];
            break;
        case 2:
            base = static_cast<uint32_t>(bytes[4] << 8 | bytes[5]) << 4;
            break;
        case 4:
            base = static_cast<uint32_t>(bytes[4] << 8 | bytes[5]) << 16;
            break;
        default:
            break;
        }
    }
    return map;
}

std::optional<ByteMap> ParseSRecord(const std::string& text)
{
    ByteMap map;
    for (const std::string& line : Lines(text))
    {
        std::vector<uint8_t> bytes;
        if (line.size() < 4 || line[0] != 'S' || !HexBytes(line, 2, bytes) || bytes.empty() ||
            bytes.size() != bytes[0] + 1u)
            return std::nullopt;
        // S1, S2 and S3 carry 2, 3 and 4 address bytes; any other type is skipped once its length
        // has been checked.
        const int addressBytes = line[1] == '1' ? 2 : line[1] == '2' ? 3 : line[1] == '3' ? 4 : 0;
        if (addressBytes == 0)
            continue;
        uint32_t address = 0;
        for (int i = 0; i < addressBytes; ++i)
            address = address << 8 | bytes[1 + i];
        // The data runs from after the address up to, but not including, the last byte, which is
        // the checksum: "S104000012E9" stores 0x12 at address 0.
        for (size_t i = 1 + addressBytes; i + 1 < bytes.size(); ++i)
            map[address++] = bytes[i];
    }
    return map;
}

std::vector<uint8_t> Pattern(size_t length, uint32_t seed)
{
    std::vector<uint8_t> bytes(length);
    // A seed of 0 still starts the state at 1; each byte is bits 16 to 23 of the state after one
    // step, so the same seed always yields the same bytes.
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& byte : bytes)
    {
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

std::string FerrowritePath()
{
    return FERROWRITE_EXE;
}

std::string DailyLogs(const std::string& folder)
{
    std::string logs;
    // Files whose name starts with "Trace" and ends in ".log" are joined in the order the
    // directory lists them; a missing folder throws.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (name.rfind("Trace", 0) == 0 && entry.path().extension() == ".log")
            logs += ReadFile(entry.path().string());
    }
    return logs;
}

std::string CopyProgramInto(const std::string& folder)
{
    namespace fs = std::filesystem;
    fs::create_directories(folder);
    const fs::path command(FerrowritePath());
    // The command and the ferrowrite-bin beside it are copied together; copy_file with default
    // options fails if the target already exists.
    for (const fs::path& file : {command, command.parent_path() / "ferrowrite-bin"})
        fs::copy_file(file, fs::path(folder) / file.filename());
    return (fs::path(folder) / command.filename()).string();
}

std::vector<std::string> WithBoundedMemory(const std::vector<std::string>& argv)
{
#if defined(FERRO_TEST_ASAN)
    // Under the sanitizer, its own options bound the memory to 1024 MB in place of an
    // address-space limit.
    const char* bound = "ASAN_OPTIONS=\"$ASAN_OPTIONS:hard_rss_limit_mb=1024:max_allocation_size_mb=1024\" exec \"$@\"";
#else
    const char* bound = "ulimit -v 1048576 && exec \"$@\"";
#endif
    // "sh" becomes $0, so argv fills "$@", and exec replaces the shell, so the status and signals
    // are the program's own.
    std::vector<std::string> bounded = {"/bin/sh", "-c", bound, "sh"};
    bounded.insert(bounded.end(), argv.begin(), argv.end());
    return bounded;
}

std::string WithSlowdown(const std::string& script)
{
    return "slowdown=" + std::to_string(kSlowdown) + "\n" + script;
}

std::string OwnDisplayScript(const std::string& arguments, const std::string& body)
{
    // The arguments must set dir, and the body must start the program in the background as $f. The
    // script waits up to 20 × slowdown s for $f, prints "status=N" and stops Xvfb, while fail()
    // kills the whole process group but ignores TERM itself.
    return WithSlowdown(arguments + R"sh(
now() { date +%s; }
fail() { echo "$1"; trap '' TERM; kill -TERM 0; exit 1; }
# The keyboard focus to the window, each try checked by its effect: a key sent before it
# goes elsewhere, and xdotool's own wait for the focus has no limit.
focus() {
  end=$(($(now) + 20 * slowdown))
  until [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; do
    [ "$(now)" -lt $end ] || fail "window $1 never took the keyboard focus"
    timeout $((2 * slowdown)) xdotool windowfocus "$1" 2>/dev/null
    sleep 0.05
  done
}
rm -f "$dir/display"
# A display that resets when its last client goes refuses the next program for that time.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" & x=$!
end=$(($(now) + 10 * slowdown))
while [ ! -s "$dir/display" ] && [ "$(now)" -lt $end ]; do sleep 0.05; done
[ -s "$dir/display" ] || fail "the own display did not start within $((10 * slowdown)) s"
export DISPLAY=:$(cat "$dir/display")
)sh" + body +
                        R"sh(
end=$(($(now) + 20 * slowdown))
while kill -0 $f 2>/dev/null && [ "$(now)" -lt $end ]; do sleep 0.05; done
kill -0 $f 2>/dev/null && fail "the program did not end within $((20 * slowdown)) s"
wait $f
echo "status=$?"
kill $x 2>/dev/null
end=$(($(now) + 10 * slowdown))
while kill -0 $x 2>/dev/null && [ "$(now)" -lt $end ]; do sleep 0.05; done
kill -9 $x 2>/dev/null; wait $x 2>/dev/null
)sh");
}

} // namespace e2e
