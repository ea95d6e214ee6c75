#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "BatchExitStatus.h"

namespace
{

TEST(BatchExitStatusTest, FoldsResultCodesIntoDistinctStatuses)
{
    const struct
    {
        unsigned result;
        int status;
    } cases[] = {
        {0, 0},           {1, 1},           {128, 128},       {147, 147},       {160, 160},      {255, 255},
        {0x1000000, 161}, {0x2000000, 162}, {0x3000000, 163}, {0x4000000, 164}, {0x20000, 172},  {0x60000, 176},
        {0x10000, 199},   {0x70000, 199},   {0x20300, 199},   {0xA0000, 180},   {0xB0300, 181},  {0xC0300, 182},
        {0x301, 190},     {0xFF03, 190},    {0x300, 199},     {0x5000000, 199}, {0x920000, 199}, {0xFFFFFFFF, 199},
        {0x1000001, 199}, {0x100, 199},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BatchExitStatus(c.result), c.status) << std::hex << c.result;
}

// The report goes to standard error; capture it through a temporary file.
std::string CaptureReport(unsigned result, const std::string& text, int& status)
{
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

} // namespace
