#pragma once
// Runs the real ferrowrite executable and the simulated gateway executable as child
// processes, and builds and parses the image files they exchange.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace e2e
{

struct ProcessResult
{
  int status = -1; // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs argv[0] with the arguments and waits for it; HOME is the scratch directory so
// the toolkit's registry store stays there.
ProcessResult Run(const std::vector<std::string>& argv, const std::string& home);

// A fresh directory, removed with everything in it when the object goes.
class ScratchDirectory
{
public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::string& Path() const { return m_sPath; }
  std::string File(const std::string& name) const { return m_sPath + "/" + name; }

private:
  std::string m_sPath;
};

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

  bool IsRunning() const { return m_nPid > 0 && !m_sAddress.empty(); }
  const std::string& Address() const { return m_sAddress; }
  // The whole memory as the gateway holds it now.
  std::vector<uint8_t> Memory();

private:
  pid_t m_nPid = -1;
  std::string m_sAddress;
  std::string m_sDumpPath;
};

using ByteMap = std::map<uint32_t, uint8_t>;

ByteMap ToByteMap(uint32_t start, const std::vector<uint8_t>& bytes);
std::string IntelHex(const ByteMap& image);
std::string SRecord(const ByteMap& image);
// The data records of an Intel HEX or S-record text; nullopt when a line is not one.
std::optional<ByteMap> ParseIntelHex(const std::string& text);
std::optional<ByteMap> ParseSRecord(const std::string& text);

std::vector<uint8_t> Pattern(size_t length, uint32_t seed);
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

std::string FerrowritePath();

} // namespace e2e
