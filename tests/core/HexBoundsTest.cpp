// Loads and saves bounded by the job: a limit from the memory, files of any kind read
// to their end in chunks, a cancel request heard while they wait, no abort when memory
// runs out, and translations that cannot act as formats.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <libintl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "ChildProcess.h"
#include "HexTestSupport.h"
#include "Sanitizers.h"

namespace
{
constexpr uint64_t kM95128Bytes = 16384;

// One byte in each of pages pages of 4 KiB from address 0.
std::string SparseIntelHex(uint32_t pages)
{
    std::string text;
    for (uint32_t page = 0; page < pages; ++page)
    {
        const uint32_t address = page << 12;
        if ((address & 0xFFFF) == 0)
            text += IntelRecord(0, 0x04, Bytes({static_cast<int>(address >> 24), static_cast<int>(address >> 16)}));
        text += IntelRecord(address & 0xFFFF, 0x00, Bytes({0xAA}));
    }
    return text;
}

std::string FileContents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

// Sets the request after a delay, from another thread, as a signal would.
class LateCancel
{
public:
    LateCancel()
        : m_oThread(
              [this]
              {
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  m_bRequest = true;
              })
    {
    }
    ~LateCancel() { m_oThread.join(); }
    const std::atomic<bool>* Request() const { return &m_bRequest; }

private:
    std::atomic<bool> m_bRequest{false};
    std::thread m_oThread;
};

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The cancel request ends a wait "within about a second"; generous for a loaded machine.
constexpr double kCancelSeconds = Scaled(3.0);
} // namespace

// Text after an S-record's checksum, such as a second record joined to it, is a bad
// line that stores nothing, as for Intel HEX.
TEST(HexBounds, TextAfterAnSRecordIsAMalformedLine)
{
    ScratchDirectory dir;
    const std::string joined = "S10500001234B4S1050002ABCD80";
    for (const std::string& text : {joined + "\n", joined + "\r", joined, std::string("S10500001234B4 x\n")})
    {
        CHexfile image;
        const std::string path = dir.Write("joined.s19", text);
        EXPECT_EQ(image.Load(path.c_str(), CHexfile::formatUndefined), CHexfile::resultFormat) << text;
        EXPECT_TRUE(image.GetBlocks().empty()) << text;
        EXPECT_NE(image.GetReportText().find("Invalid format in data line: S10500001234B4"), std::string::npos)
            << image.GetReportText();
    }
    CHexfile blanks;
    const std::string path = dir.Write("blanks.s19", "S10500001234B4 \t\n");
    EXPECT_EQ(blanks.Load(path.c_str(), CHexfile::formatUndefined), CHexfile::resultOk);
    EXPECT_EQ(blanks.GetTotalSize(), 2u);
}

// Devices and /proc files report a size of 0 (or none that holds): a binary image is
// read to its end all the same, and an endless one stops at the limit.
TEST(HexBounds, BinaryImagesAreReadToTheirEnd)
{
    CHexfile version;
    ASSERT_EQ(version.Load("/proc/version", CHexfile::formatBinary), CHexfile::resultOk) << version.GetErrorText();
    const std::string expected = FileContents("/proc/version");
    ASSERT_EQ(version.GetBlocks().size(), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(version.GetBlocks()[0]->GetData()),
                          version.GetBlocks()[0]->GetLength()),
              expected);

    CHexfile cpu;
    cpu.SetLoadLimit(kM95128Bytes);
    ASSERT_EQ(cpu.Load("/proc/cpuinfo", CHexfile::formatBinary), CHexfile::resultOk) << cpu.GetErrorText();
    EXPECT_GT(cpu.GetTotalSize(), 100u);

    CHexfile empty;
    EXPECT_EQ(empty.Load("/dev/null", CHexfile::formatBinary), CHexfile::resultNoData);

    for (const char* endless : {"/dev/zero", "/dev/urandom"})
    {
        CHexfile image;
        image.SetLoadLimit(kM95128Bytes);
        EXPECT_EQ(image.Load(endless, CHexfile::formatBinary), CHexfile::resultBeyondLimit) << endless;
        EXPECT_TRUE(image.GetBlocks().empty()) << endless;
        EXPECT_NE(image.GetErrorText().find("beyond the end of the memory"), std::string::npos) << image.GetErrorText();
    }
}

// A byte at the limit stops the load; one just below it loads, in every format.
TEST(HexBounds, LoadStopsAtTheFirstByteBeyondTheLimit)
{
    ScratchDirectory dir;
    const std::string intelLast = IntelRecord(0x3FFF, 0x00, Bytes({1}));
    const std::string intelBeyond = IntelRecord(0x3FFF, 0x00, Bytes({1, 2}));
    const struct
    {
        const char* name;
        std::string content;
        int format;
        int result;
    } cases[] = {
        {"intel last", intelLast, CHexfile::formatUndefined, CHexfile::resultOk},
        {"intel beyond", intelBeyond, CHexfile::formatUndefined, CHexfile::resultBeyondLimit},
        {"intel beyond, then below", intelBeyond + intelLast, CHexfile::formatUndefined, CHexfile::resultBeyondLimit},
        {"srecord last", "S1043FFF01BC\n", CHexfile::formatUndefined, CHexfile::resultOk},
        {"srecord beyond", "S1044000FFBC\n", CHexfile::formatUndefined, CHexfile::resultBeyondLimit},
        {"binary last", std::string(kM95128Bytes, '\x11'), CHexfile::formatBinary, CHexfile::resultOk},
        {"binary beyond", std::string(kM95128Bytes + 1, '\x11'), CHexfile::formatBinary, CHexfile::resultBeyondLimit},
    };
    for (const auto& c : cases)
    {
        CHexfile image;
        image.SetLoadLimit(kM95128Bytes);
        const std::string path = dir.Write("image", c.content);
        EXPECT_EQ(image.Load(path.c_str(), c.format), c.result) << c.name << ": " << image.GetErrorText();
        EXPECT_EQ(image.GetBlocks().empty(), c.result != CHexfile::resultOk) << c.name;
    }
}

// A 4000 MB file for a 16 KiB memory: the load stops after the first chunk, in memory
// near the part's size, not the file's. The file is sparse, so it costs no disk.
TEST(HexBounds, HugeFileForASmallMemoryStopsEarly)
{
    ScratchDirectory dir;
    const std::string path = dir.Write("huge.bin", "");
    ASSERT_EQ(::truncate(path.c_str(), off_t{4000} << 20), 0);
    const auto start = std::chrono::steady_clock::now();
    const ForkedResult run = RunForked(
        [&]
        {
            CHexfile image;
            image.SetLoadLimit(kM95128Bytes);
            return image.Load(path.c_str(), CHexfile::formatBinary);
        });
    EXPECT_EQ(run.status, CHexfile::resultBeyondLimit);
    EXPECT_LT(run.peakMemoryKiB, 64 << 10);
    EXPECT_LT(SecondsSince(start), Scaled(10.0));
}

// Memory that runs out before the budget does is the budget's refusal with its text,
// never an abort.
TEST(HexBounds, AllocationFailureIsTheBudgetResult)
{
#if defined(FERRO_TEST_ASAN) || defined(FERRO_TEST_TSAN)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#endif
    ScratchDirectory dir;
    const std::string sparse = dir.Write("sparse.hex", SparseIntelHex(140000));
    const std::string binary = dir.Write("huge.bin", "");
    ASSERT_EQ(::truncate(binary.c_str(), off_t{900} << 20), 0); // sparse: no disk
    for (const std::string& path : {sparse, binary})
    {
        const ForkedResult run = RunForked(
            [&]
            {
                const rlimit limit = {700u << 20, 700u << 20};
                if (::setrlimit(RLIMIT_AS, &limit) != 0)
                    return 2;
                CHexfile image;
                const int result = image.Load(path.c_str(), CHexfile::formatUndefined);
                const bool explained = image.GetErrorText().find("spread over more memory") != std::string::npos;
                return result == CHexfile::resultTooLarge && image.GetBlocks().empty() && explained ? 0 : 1;
            });
        EXPECT_EQ(run.status, 0) << path << ": result 148, no blocks and its text";
    }
}

// A cancel request ends a load that reads for ever or waits for a writer.
TEST(HexBounds, CancelRequestEndsALoadThatWaits)
{
    ScratchDirectory dir;
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct
    {
        const char* name;
        std::string path;
        int format;
    } cases[] = {
        {"endless binary", "/dev/zero", CHexfile::formatBinary},
        {"named pipe without a writer", pipe, CHexfile::formatUndefined},
    };
    for (const auto& c : cases)
    {
        const LateCancel cancel;
        CHexfile image;
        image.SetCancelRequest(cancel.Request());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(image.Load(c.path.c_str(), c.format), CHexfile::resultCancelled) << c.name;
        EXPECT_LT(SecondsSince(start), kCancelSeconds) << c.name;
        EXPECT_TRUE(image.GetBlocks().empty()) << c.name;
        EXPECT_NE(image.GetReportText().find("cancelled"), std::string::npos) << image.GetReportText();
    }

    // A writer that comes and says nothing.
    const int writer = ::open(pipe.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, ":10", 3), 3);
    const LateCancel cancel;
    CHexfile image;
    image.SetCancelRequest(cancel.Request());
    EXPECT_EQ(image.Load(pipe.c_str(), CHexfile::formatUndefined), CHexfile::resultCancelled);
    ::close(writer);
}

// A cancel request ends a save into a pipe that nobody reads, and a save asked to end
// before it writes leaves the previous file as it was, with nothing beside it.
TEST(HexBounds, CancelRequestEndsASave)
{
    ScratchDirectory dir;
    CHexfile image;
    image.AddBlock(0, nullptr, 256);
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    {
        const LateCancel cancel;
        image.SetCancelRequest(cancel.Request());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(image.Save(pipe.c_str(), CHexfile::formatIntel), CHexfile::resultCancelled);
        EXPECT_LT(SecondsSince(start), kCancelSeconds);
    }

    // A reader that takes nothing: the pipe fills and the save waits for room.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    CHexfile large;
    large.AddBlock(0, nullptr, 1u << 20);
    {
        const LateCancel cancel;
        large.SetCancelRequest(cancel.Request());
        EXPECT_EQ(large.Save(pipe.c_str(), CHexfile::formatIntel), CHexfile::resultCancelled);
    }
    ::close(reader);

    const std::string path = dir.Write("previous.hex", "previous");
    const std::atomic<bool> request{true};
    image.SetCancelRequest(&request);
    EXPECT_EQ(image.Save(path.c_str(), CHexfile::formatIntel), CHexfile::resultCancelled);
    EXPECT_EQ(FileContents(path), "previous");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 2u) << "the pipe and the previous file";
}

// A translation is never used as a format of its own: one with a conversion too many
// shows it as it is instead of reading an argument that was never passed.
TEST(HexBounds, TranslationWithConversionsTooManyIsNoFormat)
{
    ScratchDirectory dir;
    const std::string catalogue = dir.Write("broken.po", "msgid \"File <%s> could not be opened.\"\n"
                                                         "msgstr \"Datei <%s> %s %n %d 100%% fehlt.\"\n");
    const std::string messages = dir.Path() + "/de/LC_MESSAGES";
    std::filesystem::create_directories(messages);
    const std::string compile = "msgfmt -o '" + messages + "/hexbounds.mo' '" + catalogue + "'";
    ASSERT_EQ(std::system(compile.c_str()), 0);
    const std::string missing = dir.File("missing.hex");
    const ForkedResult run = RunForked(
        [&]
        {
            ::setenv("LANGUAGE", "de", 1);
            std::setlocale(LC_MESSAGES, "C.UTF-8");
            ::bindtextdomain("hexbounds", dir.Path().c_str());
            ::textdomain("hexbounds");
            CHexfile image;
            image.Load(missing.c_str(), CHexfile::formatUndefined);
            return image.GetErrorText() == "Datei <" + missing + "> %s %n %d 100% fehlt." ? 0 : 1;
        });
    EXPECT_EQ(run.status, 0) << "the file name in place of the first %s, the rest as it is";
}
