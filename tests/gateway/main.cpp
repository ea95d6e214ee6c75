// The simulated gateway as a program, for end-to-end tests of the real
// program and for the demo.

#include "SimGateway.h"

#include <fcntl.h>
#include <getopt.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace
{

// Printed to standard output for --help and to standard error after an option error; the defaults
// it states must match Options.
const char kUsage[] = "Usage: simgateway [options]\n"
                      "Simulated Nexbrid gateway (test equipment). Serves until SIGTERM or SIGINT.\n"
                      "\n"
                      "  --address ADDR     IPv4 address to listen on (default 127.0.0.1);\n"
                      "                     'auto' picks a free 127.x.y.z where the port can be bound\n"
                      "  --port N           TCP port (default 4999 + device type: spi 5002,\n"
                      "                     dio 5004, analog 5006); 0 = an ephemeral port\n"
                      "  --device TYPE      spi, dio or analog (default spi)\n"
                      "  --memory NAME      memory part behind the SPI gateway, e.g. M25P80 (default),\n"
                      "                     AT45DB041D; 'loopback' echoes the bytes clocked out\n"
                      "  --page-mode MODE   DataFlash pages: standard (264/528/1056, default) or\n"
                      "                     power2 (256/512/1024)\n"
                      "  --time-scale X     factor on the parts' busy times (default 0.001; 0 = never busy)\n"
                      "  --preset FILE      raw binary loaded into the memory from address 0\n"
                      "  --dump FILE        raw binary of the whole memory, written on SIGUSR1,\n"
                      "                     SIGTERM and SIGINT (through a temporary file)\n"
                      "  --list             print the memory part names and exit\n"
                      "  --help             print this text and exit\n"
                      "\n"
                      "Once listening it prints 'listening on ADDR:PORT' on standard output.\n"
                      "Exit status: 0 after a signal, 1 on a runtime failure, 2 on a usage error.\n";

// Holds the defaults until options override them. The port stays an empty optional unless --port
// is given, and an empty preset or dump path turns that feature off.
struct Options
{
    std::string address = "127.0.0.1";
    std::optional<uint16_t> port;
    SimDeviceType device = SimDeviceType::Spi;
    std::string memory = "M25P80";
    SimPageMode pageMode = SimPageMode::Standard;
    double timeScale = SimMemoryPart::kDefaultTimeScale;
    std::string preset;
    std::string dump;
};

bool ParseNumber(const char* text, double& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    // Accepts only text that strtod consumes whole without a range error: "12" passes, while
    // "12x", "" and "1e999" fail.
    return errno == 0 && end != text && *end == '\0';
}

// Parses the command line; false after a usage error (reported) or when
// nothing is left to do (`exitCode` set).
bool ParseOptions(int argc, char** argv, Options& options, int& exitCode)
{
    static const option kLong[] = {
        {"address", required_argument, nullptr, 'a'},
        {"port", required_argument, nullptr, 'p'},
        {"device", required_argument, nullptr, 'd'},
        {"memory", required_argument, nullptr, 'm'},
        {"page-mode", required_argument, nullptr, 'g'},
        {"time-scale", required_argument, nullptr, 't'},
        {"preset", required_argument, nullptr, 'r'},
        {"dump", required_argument, nullptr, 'o'},
        {"list", no_argument, nullptr, 'l'},
        {"help", no_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    // Any false return before this is reset to 0 counts as a usage error with status 2.
    exitCode = 2;
    int choice = 0;
    // The empty short-option string means only the long forms are recognized.
    while ((choice = ::getopt_long(argc, argv, "", kLong, nullptr)) != -1)
    {
        // optarg is null for --list and --help, which take no argument.
        const std::string value = optarg != nullptr ? optarg : "";
        double number = 0;
        switch (choice)
        {
        case 'a':
            options.address = value;
            break;
        case 'p':
            // The port must be a whole number from 0 to 65535: "80.5" and "-1" are rejected, and 0
            // asks for an ephemeral port.
            if (!ParseNumber(optarg, number) || number < 0 || number > 65535 || number != static_cast<int>(number))
            {
                std::cerr << "simgateway: bad port: " << value << "\n";
                return false;
            }
            options.port = static_cast<uint16_t>(number);
            break;
        case 'd':
            if (value == "spi")
            {
                options.device = SimDeviceType::Spi;
            }
            else if (value == "dio")
            {
                options.device = SimDeviceType::DigitalIo;
            }
            else if (value == "analog")
            {
                options.device = SimDeviceType::Analog;
            }
            else
            {
                std::cerr << "simgateway: bad device type: " << value << "\n";
                return false;
            }
            break;
        case 'm':
            options.memory = value;
            break;
        case 'g':
            if (value != "standard" && value != "power2")
            {
                std::cerr << "simgateway: bad page mode: " << value << "\n";
                return false;
            }
            options.pageMode = value == "power2" ? SimPageMode::PowerOfTwo : SimPageMode::Standard;
            break;
        case 't':
            // The form !(number >= 0) also rejects NaN, which a plain number < 0 test would let
            // through.
            if (!ParseNumber(optarg, number) || !(number >= 0))
            {
                std::cerr << "simgateway: bad time scale: " << value << "\n";
                return false;
            }
            options.timeScale = number;
            break;
        case 'r':
            options.preset = value;
            break;
        case 'o':
            options.dump = value;
            break;
        case 'l':
            // --list exits at once, so options after it on the command line are never read.
            for (const std::string& name : SimPartNames())
            {
                std::cout << name << "\n";
            }
            exitCode = 0;
            return false;
        case 'h':
            std::cout << kUsage;
            exitCode = 0;
            return false;
        // getopt_long has already printed its own message for an unknown option or a missing
        // argument.
        default:
            std::cerr << kUsage;
            return false;
        }
    }
    // Positional arguments are not accepted.
    if (optind < argc)
    {
        std::cerr << "simgateway: unexpected argument: " << argv[optind] << "\n" << kUsage;
        return false;
    }
    return true;
}

// Appends the whole file to bytes in 64 KiB chunks, retrying reads interrupted by a signal. It
// returns false if the file cannot be opened or a read fails, and then bytes may hold a partial
// prefix.
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        return false;
    }
    uint8_t chunk[65536];
    bool ok = true;
    for (;;)
    {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
        {
            continue;
        }
        if (got <= 0)
        {
            // A zero return is end of file and the only successful way out of the loop.
            ok = got == 0;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ::close(fd);
    return ok;
}

// Writes through a temporary file, so a reader never sees a partial dump.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // The PID suffix keeps two gateways dumping to one path from sharing a temporary name. The
    // temporary sits beside the target, so rename stays within one file system.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size())
    {
        // A write may take only part of the rest, so the loop continues from done.
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        // A zero-byte write counts as failure, which also ends the loop.
        ok = written > 0;
        done += ok ? static_cast<size_t>(written) : 0;
    }
    // fsync and close run even after a failed write, so the descriptor is always closed and the
    // data is on disk before the rename makes it visible.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temporary.c_str(), path.c_str()) == 0)
    {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    int exitCode = 0;
    if (!ParseOptions(argc, argv, options, exitCode))
    {
        return exitCode;
    }
    // Reset after a successful parse, because ParseOptions set it to 2.
    exitCode = 0;

    // Signals are taken by sigwait below; every thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    for (int number : {SIGTERM, SIGINT, SIGUSR1})
    {
        sigaddset(&signals, number);
    }
    // Blocked before the gateway exists, so its threads are created with the mask already set and
    // these signals reach only sigwait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    SimGateway gateway(options.device);
    gateway.SetRecording(false);
    SimMemoryPart* part = nullptr;
    // For loopback or a non-SPI device, part stays null: presetting then fails and dumping is
    // skipped.
    if (options.device == SimDeviceType::Spi && options.memory != "loopback")
    {
        try
        {
            part = &gateway.SetMemoryPart(options.memory, options.pageMode);
        }
        catch (const std::invalid_argument&)
        {
            std::cerr << "simgateway: unknown memory part: " << options.memory << " (see --list)\n";
            // An unknown part name is treated as a usage error, with status 2.
            return 2;
        }
        part->SetTimeScale(options.timeScale);
    }
    if (!options.preset.empty())
    {
        std::vector<uint8_t> image;
        // Fails with status 1 when there is no memory part, the file cannot be read or the image
        // is larger than the part; a shorter image leaves the rest of memory as it was.
        if (part == nullptr || !ReadFile(options.preset, image) || image.size() > part->Size())
        {
            std::cerr << "simgateway: cannot preset the memory from " << options.preset << "\n";
            return 1;
        }
        part->Preset(0, image);
    }

    const bool started = options.address == "auto" ? gateway.StartOnFreeLoopback(options.port)
                                                   : gateway.Start(options.address, options.port);
    if (!started)
    {
        std::cerr << "simgateway: cannot listen: " << gateway.LastError() << "\n";
        return 1;
    }
    // std::endl flushes, so a test reading this pipe sees the line as soon as the gateway listens.
    std::cout << "listening on " << gateway.Address() << ":" << gateway.Port() << std::endl;

    for (;;)
    {
        int number = 0;
        if (sigwait(&signals, &number) != 0)
        {
            // A failed sigwait is simply retried.
            continue;
        }
        // Every one of the three signals dumps first. A failed dump sets status 1, but SIGUSR1
        // still keeps the gateway serving.
        if (!options.dump.empty() && part != nullptr && !WriteFileAtomically(options.dump, part->Contents()))
        {
            std::cerr << "simgateway: cannot write " << options.dump << "\n";
            exitCode = 1;
        }
        if (number != SIGUSR1)
        {
            // SIGTERM and SIGINT end serving after their dump.
            break;
        }
    }
    gateway.Stop();
    return exitCode;
}
