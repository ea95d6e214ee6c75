#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "COrvBaseApplication.h"
#include "COrvFileTraceServer.h"
#include "COrvTraceMessage.h"
#include "OrvPaths.h"
#include "OrvStandardError.h"
#include "StandardError.h"
#include "TraceTestSupport.h"

namespace
{
// A file's bytes reach the lines through file names and texts: they must not drive the
// terminal, while translated texts and file names in UTF-8 stay readable.
TEST(OrvStandardError, TerminalLineShowsControlCharactersAndInvalidUtf8AsEscapes)
{
    const struct
    {
        std::string text;
        std::string shown;
    } cases[] = {
        {"File <a.hex>:\n\nInvalid format in data line: x.\n", "File <a.hex>: Invalid format in data line: x."},
        {"\x1b]0;title\x07\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
        {"Prüfzeit \xe2\x82\xac", "Prüfzeit \xe2\x82\xac"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b"
         "31m"},                                                 // C1 control CSI
        {"\xff\xc3(\xed\xa0\x80", "\\xff\\xc3(\\xed\\xa0\\x80"}, // not UTF-8; a surrogate
        {"\xe2\x82", "\\xe2\\x82"},                              // cut sequence
        {std::string("a\0b\x7f", 4), "a\\x00b\\x7f"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalLine(c.text), c.shown) << c.shown;
}

// Every warning of the class library starts with the one prefix, the application's name,
// and is one line.
TEST(OrvStandardError, WarningsStartWithTheApplicationsName)
{
    class CNamed : public COrvBaseApplication
    {
    public:
        CNamed() : COrvBaseApplication(nullptr, "Named") {}

    protected:
        int Run() override { return 0; }
    };
    {
        const CNamed oApplication;
    }
    EXPECT_EQ(GetProgramName(), "Named");

    ScratchDirectory oDirectory;
    const std::string sLog = oDirectory.Path() + "Trace20090305.log";
    std::filesystem::create_symlink(oDirectory.Path() + "elsewhere", sLog);
    const std::string sErrors = StandardErrorOf(
        [&]
        {
            ReportWarning("a text\nof two lines");
            WarnOwnFile("/etc/a\x1b[2Jfile", "not read");
            COrvFileTraceServer oServer(oDirectory.Path().c_str());
            COrvTraceMessage oMessage(TRACE_ERROR, 1, "lost");
            oMessage.SetTime(COrvLocalTime(5, 3, 2009, 14, 7, 9, 123, 0));
            oServer.WriteMessage(oMessage, "a/b");
        });
    EXPECT_EQ(sErrors, "Named: warning: a text of two lines\n"
                       "Named: warning: /etc/a\\x1b[2Jfile: not read\n"
                       "Named: warning: The trace log " +
                           sLog + " is not written: it is a symbolic link\n");
}
} // namespace
