#include "BatchE2ESupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e
{
namespace
{
std::vector<char*> CStrings(std::vector<std::string>& strings)
{
  std::vector<char*> pointers;
  for (std::string& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The environment with HOME replaced.
std::vector<std::string> EnvironmentWithHome(const std::string& home)
{
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("HOME=", 0) != 0)
      env.emplace_back(*e);
  env.push_back("HOME=" + home);
  return env;
}

pid_t Spawn(std::vector<std::string> argv, const std::string& home, int outFd, int errFd, int closeFd1,
            int closeFd2)
{
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  for (int fd : {closeFd1, closeFd2})
    if (fd >= 0)
      posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<std::string> env = EnvironmentWithHome(home);
  std::vector<char*> args = CStrings(argv);
  std::vector<char*> envp = CStrings(env);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
    pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

int WaitStatus(pid_t pid)
{
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
} // namespace

ProcessResult Run(const std::vector<std::string>& argv, const std::string& home)
{
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  const pid_t pid = Spawn(argv, home, out[1], err[1], out[0], err[0]);
  ::close(out[1]);
  ::close(err[1]);
  ProcessResult result;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  while (open > 0)
  {
    if (::poll(fds, 2, -1) < 0)
    {
      if (errno == EINTR)
        continue;
      break;
    }
    for (int i = 0; i < 2; ++i)
    {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
        continue;
      char buffer[4096];
      const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0)
        sinks[i]->append(buffer, static_cast<size_t>(got));
      else if (got == 0 || errno != EINTR)
      {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  result.status = pid > 0 ? WaitStatus(pid) : -1;
  return result;
}

ScratchDirectory::ScratchDirectory()
{
  char pattern[] = "/tmp/ferrowrite-e2e-XXXXXX";
  if (!::mkdtemp(pattern))
    throw std::runtime_error("mkdtemp");
  m_sPath = pattern;
}

ScratchDirectory::~ScratchDirectory()
{
  std::error_code ignored;
  std::filesystem::remove_all(m_sPath, ignored);
}

GatewayProcess::GatewayProcess(const std::string& memory, const ScratchDirectory& scratch, double timeScale,
                               const std::vector<uint8_t>& preset)
  : m_sDumpPath(scratch.File("gateway-dump.bin"))
{
  std::vector<std::string> argv = {SIMGATEWAY_EXE, "--address", "auto",      "--port",
                                   "5002",         "--memory",  memory,      "--time-scale",
                                   std::to_string(timeScale), "--dump", m_sDumpPath};
  if (!preset.empty())
  {
    const std::string presetPath = scratch.File("gateway-preset.bin");
    WriteFile(presetPath, std::string(preset.begin(), preset.end()));
    argv.insert(argv.end(), {"--preset", presetPath});
  }
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  m_nPid = Spawn(argv, scratch.Path(), out[1], 2, out[0], -1);
  ::close(out[1]);
  // "listening on ADDR:PORT", or nothing when it could not start.
  std::string line;
  char c = 0;
  while (::read(out[0], &c, 1) == 1 && c != '\n')
    line += c;
  ::close(out[0]);
  const std::string prefix = "listening on ";
  const size_t colon = line.rfind(':');
  if (line.rfind(prefix, 0) == 0 && colon != std::string::npos)
    m_sAddress = line.substr(prefix.size(), colon - prefix.size());
}

GatewayProcess::~GatewayProcess()
{
  if (m_nPid <= 0)
    return;
  ::kill(m_nPid, SIGTERM);
  WaitStatus(m_nPid);
}

std::vector<uint8_t> GatewayProcess::Memory()
{
  ::unlink(m_sDumpPath.c_str());
  ::kill(m_nPid, SIGUSR1);
  // The dump appears whole, by rename.
  for (int i = 0; i < 500 && ::access(m_sDumpPath.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string bytes = ReadFile(m_sDumpPath);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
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
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// Runs of consecutive addresses, at most 16 bytes each.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> Records(const ByteMap& image)
{
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;
  for (const auto& [address, value] : image)
  {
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
    const unsigned count = static_cast<unsigned>(data.size()) + 3;
    unsigned sum = count + (address >> 8 & 0xFF) + (address & 0xFF);
    text += "S1" + Hex(count, 2) + Hex(address & 0xFFFF, 4);
    for (uint8_t byte : data)
    {
      text += Hex(byte, 2);
      sum += byte;
    }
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
    if (line[0] != ':' || !HexBytes(line, 1, bytes) || bytes.size() < 5 || bytes.size() != bytes[0] + 5u)
      return std::nullopt;
    const uint32_t offset = static_cast<uint32_t>(bytes[1] << 8 | bytes[2]);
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
    const int addressBytes = line[1] == '1' ? 2 : line[1] == '2' ? 3 : line[1] == '3' ? 4 : 0;
    if (addressBytes == 0)
      continue;
    uint32_t address = 0;
    for (int i = 0; i < addressBytes; ++i)
      address = address << 8 | bytes[1 + i];
    for (size_t i = 1 + addressBytes; i + 1 < bytes.size(); ++i)
      map[address++] = bytes[i];
  }
  return map;
}

std::vector<uint8_t> Pattern(size_t length, uint32_t seed)
{
  std::vector<uint8_t> bytes(length);
  uint32_t state = seed * 2654435761u + 1;
  for (uint8_t& byte : bytes)
  {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 16);
  }
  return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FerrowritePath() { return FERROWRITE_EXE; }

} // namespace e2e
