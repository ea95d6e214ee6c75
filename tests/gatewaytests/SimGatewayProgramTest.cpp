// The simulated gateway as a program: options, preset and dump files.

#include "SimTelegram.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

fs::path ProgramPath()
{
    return fs::read_symlink("/proc/self/exe").parent_path() / "gateway" / "simgateway";
}

class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "simgateway-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ~TempDir()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// The program with its standard output on a pipe.
class Program {
public:
    explicit Program(const std::vector<std::string>& arguments)
    {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> all{ProgramPath().string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : all) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_ = ::fdopen(out[0], "r");
    }
    ~Program()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        if (output_ != nullptr) {
            ::fclose(output_);
        }
    }

    std::string ReadLine()
    {
        char line[256] = {};
        if (output_ == nullptr || std::fgets(line, sizeof line, output_) == nullptr) {
            return {};
        }
        return line;
    }

    void Signal(int number) { ::kill(pid_, number); }

    int Wait()
    {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

Bytes Exchange(const std::string& address, uint16_t port, const std::vector<Bytes>& requests)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    ::inet_pton(AF_INET, address.c_str(), &peer.sin_addr);
    Bytes last;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0) {
        uint16_t number = 1;
        for (const Bytes& data : requests) {
            const Bytes frame = SimTelegram::Make(0x0303, number++, data).Encode();
            ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
            // A DATA REQ confirmation is as long as its request plus the return code.
            Bytes reply(frame.size() + 1);
            size_t got = 0;
            while (got < reply.size()) {
                const ssize_t n = ::recv(fd, reply.data() + got, reply.size() - got, 0);
                if (n <= 0) {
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

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SimGatewayProgram, PresetsServesAndDumpsTheMemory)
{
    TempDir dir;
    ASSERT_FALSE(dir.Path().empty());
    const fs::path preset = dir.Path() / "preset.bin";
    const fs::path dump = dir.Path() / "dump.bin";
    std::ofstream(preset, std::ios::binary) << "\x12\x34";

    Program program({"--address", "auto", "--port", "0", "--memory", "AT45DB041D", "--page-mode", "power2",
                     "--time-scale", "0", "--preset", preset.string(), "--dump", dump.string()});
    const std::string line = program.ReadLine();
    ASSERT_EQ(line.rfind("listening on 127.", 0), 0u) << line;
    const size_t colon = line.rfind(':');
    const std::string address = line.substr(13, colon - 13);
    const auto port = static_cast<uint16_t>(std::stoi(line.substr(colon + 1)));

    // Buffer write at offset 2, then program page 1; read back the preset bytes.
    const Bytes reply = Exchange(address, port,
                                 {{0x84, 0x00, 0x00, 0x02, 0xAB}, {0x83, 0x00, 0x01, 0x00}, {0x03, 0x00, 0x00, 0x00, 0x00, 0x00}});
    ASSERT_EQ(reply.size(), 14u);
    EXPECT_EQ(Bytes(reply.begin() + 11, reply.end() - 1), (Bytes{0x12, 0x34}));

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0);
    const Bytes memory = ReadFile(dump);
    ASSERT_EQ(memory.size(), 2048u * 256u);
    EXPECT_EQ(memory[0], 0x12);
    EXPECT_EQ(memory[1], 0x34);
    EXPECT_EQ(memory[256 + 2], 0xAB);
    EXPECT_EQ(memory[256 + 3], 0xFF);
}

TEST(SimGatewayProgram, RefusesBadOptions)
{
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--memory", "NOPE"}, {"--device", "can"}, {"--port", "70000"},
          {"--time-scale", "-1"}, {"--page-mode", "odd"}, {"stray"}}) {
        Program program(arguments);
        EXPECT_EQ(program.Wait(), 2) << arguments.front();
    }
}

}  // namespace
