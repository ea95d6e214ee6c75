// The simulated gateway as a program: options, preset and dump files.

#include "ChildProcess.h"
#include "Loopback.h"
#include "ScratchDirectory.h"
#include "SimTelegram.h"
#include "TestDeadline.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// Looks for the gateway binary in the gateway subdirectory next to the running test binary. The
// test binary's location is found by following /proc/self/exe.
fs::path ProgramPath()
{
    return fs::read_symlink("/proc/self/exe").parent_path() / "gateway" / "simgateway";
}

// The program with the arguments.
ChildProcess Gateway(const std::vector<std::string>& arguments)
{
    // argv[0] is the full program path, and the given options follow it in order.
    std::vector<std::string> argv{ProgramPath().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return ChildProcess(argv);
}

// Sends each request as a DATA REQ telegram, numbered from 1 upward, and reads one whole
// confirmation after each. Only the last confirmation is returned, and it is empty if the
// connection fails.
Bytes Exchange(const std::string& address, uint16_t port, const std::vector<Bytes>& requests)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The receive timeout is kDeadlineMs in whole seconds, so a silent gateway ends recv with an
    // error instead of hanging the test.
    const timeval deadline{kDeadlineMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
    const sockaddr_in peer = SocketAddress(address, port);
    Bytes last;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
    {
        uint16_t number = 1;
        for (const Bytes& data : requests)
        {
            const Bytes frame = SimTelegram::Make(0x0303, number++, data).Encode();
            ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
            // A DATA REQ confirmation is as long as its request plus the return code.
            Bytes reply(frame.size() + 1);
            size_t got = 0;
            // recv may deliver a confirmation in several pieces, so bytes are gathered until the
            // expected size is reached.
            while (got < reply.size())
            {
                const ssize_t n = ::recv(fd, reply.data() + got, reply.size() - got, 0);
                if (n <= 0)
                {
                    ADD_FAILURE() << "the gateway sent " << got << " of " << reply.size()
                                  << " bytes of a confirmation and then nothing within " << kDeadlineMs << " ms";
                    break;
                }
                got += static_cast<size_t>(n);
            }
            last = reply;
        }
    }
    ::close(fd);
    return last;
}

TEST(SimGatewayProgram, PresetsServesAndDumpsTheMemory)
{
    const ScratchDirectory dir;
    const std::string preset = dir.Write("preset.bin", "\x12\x34");
    const std::string dump = dir.File("dump.bin");

    ChildProcess program = Gateway({"--address", "auto", "--port", "0", "--memory", "AT45DB041D", "--page-mode",
                                    "power2", "--time-scale", "0", "--preset", preset, "--dump", dump});
    // Once bound, the program prints "listening on <address>:<port>". With --port 0, this line is
    // the only way to learn the port.
    const std::string line = program.ReadLine();
    ASSERT_EQ(line.rfind("listening on 127.", 0), 0u) << line;
    const size_t colon = line.rfind(':');
    // "listening on " is 13 characters long, so the address runs from index 13 up to the last
    // colon.
    const std::string address = line.substr(13, colon - 13);
    const auto port = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));

    // Buffer write at offset 2, then program page 1; read back the preset bytes.
    const Bytes reply =
        Exchange(address, port,
                 {{0x84, 0x00, 0x00, 0x02, 0xAB}, {0x83, 0x00, 0x01, 0x00}, {0x03, 0x00, 0x00, 0x00, 0x00, 0x00}});
    // The 6-byte read request makes a 13-byte frame: 2 length, 2 command, 2 number, 6 data and 1
    // check byte. Its confirmation is therefore 14 bytes.
    ASSERT_EQ(reply.size(), 14u);
    // Bytes 11 and 12 are the last two echoed SPI bytes, which carry the data at address 0. Index
    // 6 is the return code, indices 7 to 10 cover the opcode and address, and end()-1 drops the
    // check byte.
    EXPECT_EQ(Bytes(reply.begin() + 11, reply.end() - 1), (Bytes{0x12, 0x34}));

    program.Signal(SIGTERM);
    // The dump is only read after the exit status has come back as 0.
    EXPECT_EQ(program.Wait(), 0);
    const Bytes memory = ReadBytes(dump);
    // The dump holds 2048 pages of 256 bytes, 524288 bytes in all, in power2 page mode.
    ASSERT_EQ(memory.size(), 2048u * 256u);
    EXPECT_EQ(memory[0], 0x12);
    EXPECT_EQ(memory[1], 0x34);
    // Page 1 starts at byte 256. Offset 2 holds the buffer byte and offset 3 reads 0xFF, so only
    // the written buffer byte changed that page.
    EXPECT_EQ(memory[256 + 2], 0xAB);
    EXPECT_EQ(memory[256 + 3], 0xFF);
}

TEST(SimGatewayProgram, RefusesBadOptions)
{
    // Each case is one bad value or a stray argument; port 70000 is beyond the 16-bit port range.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--memory", "NOPE"},
                                                      {"--device", "can"},
                                                      {"--port", "70000"},
                                                      {"--time-scale", "-1"},
                                                      {"--page-mode", "odd"},
                                                      {"stray"}})
    {
        ChildProcess program = Gateway(arguments);
        // Exit status 2 is expected for every refused case, and the first argument names the case
        // in a failure.
        EXPECT_EQ(program.Wait(), 2) << arguments.front();
    }
}

} // namespace
