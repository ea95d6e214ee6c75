#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "BatchExitStatus.h"
#include "CHexProgrammer.h"
#include "NexbridResultCodes.h"
#include "ScratchDirectory.h"

#include <regex>

namespace
{

TEST(BatchExitStatusTest, FoldsResultCodesIntoDistinctStatuses)
{
    const struct
    {
        unsigned result;
        int status;
    } cases[] = {
        // Results up to 255 as they are; the hex file's and the batch mode's among them.
        {0, 0},
        {1, 1},
        {128, 128},
        {147, 147},
        {160, 160},
        {0xFF, 255},
        // A device's return code with its type.
        {0x100, 199},
        {0x101, 190},
        {0x301, 190},
        {0x300, 199},
        {0xFF00, 199},
        {0xFF03, 190},
        {0xFFFF, 190},
        {0x10000, 199},
        {0x10001, 199},
        // Connection results.
        {0x1FFFF, 199},
        {0x20000, 172},
        {0x20300, 199},
        {0x60000, 176},
        {0x60001, 199},
        {0x70000, 199},
        // Telegram failures, with any device type.
        {0x9FFFF, 199},
        {0xA0000, 180},
        {0xAFF00, 180},
        {0xA0001, 199},
        {0xB0300, 181},
        {0xC0300, 182},
        {0xCFF00, 182},
        {0xD0000, 199},
        {0x920000, 199},
        // The engine's results.
        {0xFFFFFF, 199},
        {0x1000000, 161},
        {0x1000001, 199},
        {0x2000000, 162},
        {0x3000000, 163},
        {0x4000000, 164},
        {0x5000000, 165},
        {0x5000300, 199},
        {0x6000000, 166},
        {0x6FFFFFF, 199},
        {0x7000000, 199},
        {0xFFFFFFFF, 199},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatchExitStatus(c.result), c.status) << std::hex << c.result;
}

// Every code the device client library has a text for has its exit status, and every
// code of the exit-status table a text: a new code cannot miss either.
TEST(BatchExitStatusTest, TextTableAndExitTableKnowTheSameCodes)
{
    const auto statusRows = BatchExitStatusTable();
    const auto hasRow = [&](unsigned code)
    {
        return std::any_of(statusRows.begin(), statusRows.end(),
                           [&](const auto& row) { return (code & row.mask) == row.value; });
    };
    for (const NexbridResultText& row : NexbridResultTexts())
    {
        const auto code = static_cast<unsigned>(row.code);
        if (code <= 0xFFu)
            EXPECT_EQ(BatchExitStatus(code), static_cast<int>(code)) << row.text;
        else if (code <= 0xFFFFu)
            EXPECT_EQ(BatchExitStatus(code), 190) << row.text;
        else
            EXPECT_TRUE(hasRow(code)) << std::hex << code << " " << row.text << ": no exit status";
    }
    for (const BatchStatusRow& row : statusRows)
    {
        EXPECT_EQ(ErrorCodeToText(static_cast<int>(row.value)).rfind("Unknown error code", 0), std::string::npos)
            << std::hex << row.value << ": no text";
        EXPECT_EQ(BatchExitStatus(row.value), row.status) << std::hex << row.value;
    }
    for (unsigned code = PROGRAMMER_NOT_READ; code <= PROGRAMMER_INVALID_TYPE; code += PROGRAMMER_NOT_READ)
    {
        EXPECT_EQ(CHexProgrammer::ErrorText(static_cast<int>(code)).rfind("Unknown error code", 0), std::string::npos)
            << std::hex << code << ": no text";
        EXPECT_NE(BatchExitStatus(code), 199) << std::hex << code;
    }
}

// The README names the engine's results and their statuses; its row must cover the
// whole result enum.
TEST(BatchExitStatusTest, ReadmeTableNamesEveryEngineStatus)
{
    const std::string readme = ReadFile(FERRO_README);
    std::smatch row;
    const std::regex engine(R"(\| engine (0x[0-9a-fA-F]+) to (0x[0-9a-fA-F]+)[^|]*\| (\d+) to (\d+) \|)");
    ASSERT_TRUE(std::regex_search(readme, row, engine)) << "no engine row in the README's table";
    const unsigned first = std::stoul(row[1], nullptr, 16);
    const unsigned last = std::stoul(row[2], nullptr, 16);
    EXPECT_EQ(first, static_cast<unsigned>(PROGRAMMER_NOT_READ));
    EXPECT_EQ(last, static_cast<unsigned>(PROGRAMMER_INVALID_TYPE));
    EXPECT_EQ(BatchExitStatus(first), std::stoi(row[3]));
    EXPECT_EQ(BatchExitStatus(last), std::stoi(row[4]));
}

// The report goes to standard error, after the program's name; capture it through a
// temporary file.
std::string CaptureReport(unsigned result, const std::string& text, int& status)
{
    SetProgramName("Ferrowrite");
    std::fflush(stderr);
    char path[] = "/tmp/batch-report-XXXXXX";
    const int file = ::mkstemp(path);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(file, STDERR_FILENO);
    status = ReportBatchResult(result, text);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::string captured(256, '\0');
    captured.resize(static_cast<size_t>(::pread(file, captured.data(), captured.size(), 0)));
    ::close(file);
    ::unlink(path);
    return captured;
}

TEST(BatchExitStatusTest, ReportsAFailureInOneLine)
{
    int status = -1;
    EXPECT_EQ(CaptureReport(0x40000, "TCP/IP timeout occured", status),
              "Ferrowrite: result 0x40000: TCP/IP timeout occured\n");
    EXPECT_EQ(status, 174);
    EXPECT_EQ(CaptureReport(0, "", status), "");
    EXPECT_EQ(status, 0);
}

// A file's bytes reach the line through the hex file's texts: they must not drive the
// terminal.
TEST(BatchExitStatusTest, ReportShowsControlCharactersAndInvalidUtf8AsEscapes)
{
    int status = -1;
    EXPECT_EQ(CaptureReport(0x5000000, "\x1b[31mred\n", status), "Ferrowrite: result 0x5000000: \\x1b[31mred\n");
    EXPECT_EQ(status, 165);
}

} // namespace
