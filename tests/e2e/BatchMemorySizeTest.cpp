// How much of a memory the real program reads, writes back and refuses: every byte of a
// DataFlash in its page mode, the listed size of a type whose chip is smaller, and a type
// too large to hold.

#include "BatchE2ESupport.h"

#include "BatchExitStatus.h"
#include "SimGateway.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace e2e;
using ::testing::HasSubstr;

namespace
{
class BatchMemorySizeTest : public ::testing::Test
{
protected:
    ProcessResult RunJob(const std::string& command, const std::string& address, const std::string& memory,
                         const std::string& file)
    {
        return e2e::Run({FerrowritePath(), command, "-ipaddress", address, "-eeprom", memory, "-nowindow", "-file",
                         file, "-filetype", "3"},
                        scratch.Path());
    }

    ScratchDirectory scratch;
};
} // namespace

// The part is in standard page mode (264-byte pages): its backup holds all 540,672 bytes,
// not the 524,288 of the type, and writing it back restores the part byte for byte.
TEST_F(BatchMemorySizeTest, StandardModeDataFlashBackupRestoresThePart)
{
    const std::vector<uint8_t> contents = Pattern(540672, 41);
    const std::string backup = scratch.File("backup.bin");
    {
        GatewayProcess gateway("AT45DB041D", scratch, 0.001, contents);
        ASSERT_TRUE(gateway.IsRunning());
        const ProcessResult read = RunJob("read", gateway.Address(), "AT45DB041D", backup);
        ASSERT_EQ(0, read.status) << read.err;
        EXPECT_TRUE(ReadBytes(backup) == contents) << ReadBytes(backup).size() << " bytes saved";
    }
    GatewayProcess blank("AT45DB041D", scratch, 0.001, std::vector<uint8_t>(540672, 0x00));
    ASSERT_TRUE(blank.IsRunning());
    const ProcessResult write = RunJob("write", blank.Address(), "AT45DB041D", backup);
    ASSERT_EQ(0, write.status) << write.err;
    EXPECT_TRUE(blank.Memory() == contents);
}

// FM25CL64S is listed with 65,536 bytes; the 8 KiB chip answers all of them, repeating itself.
TEST_F(BatchMemorySizeTest, Fm25cl64sReadsItsListedSize)
{
    const std::vector<uint8_t> chip = Pattern(8192, 42);
    GatewayProcess gateway("FM25CL64S", scratch, 0.001, chip);
    ASSERT_TRUE(gateway.IsRunning());
    const std::string path = scratch.File("fram.bin");
    const ProcessResult result = RunJob("read", gateway.Address(), "FM25CL64S", path);
    ASSERT_EQ(0, result.status) << result.err;
    const std::vector<uint8_t> saved = ReadBytes(path);
    ASSERT_EQ(65536u, saved.size());
    size_t wrong = 0;
    for (size_t i = 0; i < saved.size(); ++i)
        wrong += saved[i] != chip[i % chip.size()];
    EXPECT_EQ(0u, wrong);
}

// A catalogue record of size 0 with four address bytes claims 4 GiB. The job is refused
// with its result and text before anything is allocated or sent: with the memory
// bounded to 1 GiB, an attempt to hold the memory would abort the program.
TEST_F(BatchMemorySizeTest, OversizedTypeIsRefusedBeforeAnythingIsAllocated)
{
    namespace fs = std::filesystem;
    // The catalogue lives beside the program: a copy of it gets one of its own.
    const fs::path program = fs::path(scratch.Path()) / "program" / "ferrowrite";
    CopyProgramInto(program.parent_path().string());
    WriteFile((program.parent_path() / "Ferrowrite.ini").string(),
              "[Version]\nVersion=1.0.1\n[Device1]\nDevice1=HUGE,0,0,-1,-1,256,4,1,0,0,0,100,-1,-1,-1,41\n");

    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback(5002)) << gateway.LastError();
    const std::string path = scratch.File("huge.bin");
    for (const char* command : {"read", "write", "clear"})
    {
        SCOPED_TRACE(command);
        if (std::string(command) == "write")
            WriteFile(path, std::string(16, 'x'));
        const ProcessResult result =
            e2e::Run(WithBoundedMemory({program.string(), command, "-ipaddress", gateway.Address(), "-eeprom", "HUGE",
                                        "-nowindow", "-file", path, "-filetype", "3"}),
                     scratch.Path());
        EXPECT_EQ(BatchExitStatus(0x6000000u), result.status) << result.err;
        EXPECT_THAT(result.err, HasSubstr("result 0x6000000"));
        EXPECT_THAT(result.err, HasSubstr("The memory type definition is not usable."));
        if (std::string(command) == "read")
        {
            EXPECT_NE(0, ::access(path.c_str(), F_OK)) << "no file is saved";
        }
    }
    EXPECT_EQ(0u, gateway.AcceptedConnections());
}
