/*
 * Drives a small COrvBaseApplication subclass through Execute and checks the order of its hooks,
 * the arguments it reads and the names it derives from the program path. Execute calls Exchange
 * twice before InitInstance, runs Run only when InitInstance returns exactly 1, and returns
 * whatever ExitInstance returns. Further tests cover which application counts as current, the
 * trace server an application starts or joins, and the lines and version text a component version
 * builds.
 */
#include "Arguments.h"
#include "COrvBaseApplication.h"
#include "COrvCommandLineExchangeContext.h"
#include "COrvComponentVersion.h"
#include "TraceTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Records the run sequence and reads one option and one positional argument.
class CTestApplication : public COrvBaseApplication
{
public:
    // The base takes the ini file before the name; initResult defaults to 1 so that Run takes
    // place unless a test asks otherwise.
    explicit CTestApplication(const char* name = nullptr, const char* iniFile = nullptr, int initResult = 1)
        : COrvBaseApplication(iniFile, name, nullptr), m_iInitResult(initResult)
    {
    }

    void Exchange(COrvExchangeContext& context) override
    {
        steps.push_back("exchange");
        // Positional arguments are taken in call order: the first call gets the program path, the
        // second the job word, which falls back to "none" when the command line has no second
        // argument.
        GetCommandLineArgument(context, program, "");
        GetCommandLineArgument(context, command, "none");
        GetCommandLineOption<std::string>(context, "file", true, file, "");
    }

    std::vector<std::string> steps;
    std::string program, command, file;

protected:
    int InitInstance() override
    {
        steps.push_back("init");
        return m_iInitResult;
    }
    // Its 0 never reaches the caller: Execute hands back ExitInstance's 42.
    int Run() override
    {
        steps.push_back("run");
        return 0;
    }
    int ExitInstance() override
    {
        steps.push_back("exit");
        return 42;
    }

private:
    int m_iInitResult;
};

TEST(BaseApplication, RunSequenceAndCommandLine)
{
    CTestApplication app("Ferrowrite");
    Arguments arguments{"/p/prog.bin", "write", "-file", "My Images/a b.hex"};
    EXPECT_EQ(app.Execute(arguments.Count(), arguments.Vector()), 42);
    // Exchange runs twice before InitInstance, so everything it records appears twice.
    EXPECT_EQ(app.steps, (std::vector<std::string>{"exchange", "exchange", "init", "run", "exit"}));
    EXPECT_EQ(app.program, "/p/prog.bin");
    EXPECT_EQ(app.command, "write");
    EXPECT_EQ(app.file, "My Images/a b.hex");
    // The program path is left out and each remaining argument is followed by one space, with no
    // quoting of the value that holds spaces.
    EXPECT_EQ(app.GetCommandLine(), "write -file My Images/a b.hex ");
    EXPECT_EQ(app.GetName(), "Ferrowrite");
    // Without a given ini file, its name is the program's directory plus the application name plus
    // ".ini".
    EXPECT_EQ(app.GetIniFileName(), "/p/Ferrowrite.ini");
    EXPECT_EQ(app.GetOptions().GetArguments().size(), 4U);
}

TEST(BaseApplication, RunOnlyWhenInitReturnsOne)
{
    // Both 0 and 2 skip Run, yet ExitInstance still runs and decides the result.
    for (int initResult : {0, 2})
    {
        CTestApplication app("x", nullptr, initResult);
        Arguments arguments{"prog"};
        EXPECT_EQ(app.Execute(arguments.Count(), arguments.Vector()), 42);
        EXPECT_EQ(app.steps, (std::vector<std::string>{"exchange", "exchange", "init", "exit"}));
    }
}

TEST(BaseApplication, NamesFromTheProgramPath)
{
    CTestApplication unnamed;
    Arguments arguments{"/p/prog.bin"};
    unnamed.InitCommandLine(arguments.Count(), arguments.Vector());
    // Without a given name, the name is the program's file name without its extension, so
    // "/p/prog.bin" gives "prog", and the ini file name follows from it.
    EXPECT_EQ(unnamed.GetName(), "prog");
    EXPECT_EQ(unnamed.GetIniFileName(), "/p/prog.ini");
    EXPECT_EQ(unnamed.GetCommandLine(), "");

    CTestApplication given("Ferrowrite", "/etc/given.ini");
    given.InitCommandLine(arguments.Count(), arguments.Vector());
    EXPECT_EQ(given.GetIniFileName(), "/etc/given.ini");
    given.SetApplicationName(nullptr);
    EXPECT_EQ(given.GetName(), "");
}

TEST(BaseApplication, NoArgumentsAtAll)
{
    CTestApplication app;
    // An argv holding only the null end, and later no argv at all, both go through without a
    // program path, which leaves the ini name empty.
    char* empty[] = {nullptr};
    EXPECT_EQ(app.Execute(0, empty), 42);
    EXPECT_EQ(app.command, "none");
    EXPECT_EQ(app.GetIniFileName(), "");
    EXPECT_EQ(app.Execute(0, nullptr), 42);
    EXPECT_TRUE(app.GetOptions().GetArguments().empty());
}

// Only the first application built becomes current; a second neither replaces it nor clears it on
// destruction, and the slot empties only when the first goes.
TEST(BaseApplication, FirstApplicationIsCurrentUntilItGoes)
{
    EXPECT_EQ(GetCurrentApplication(), nullptr);
    auto first = std::make_unique<CTestApplication>("first");
    EXPECT_EQ(GetCurrentApplication(), first.get());
    {
        CTestApplication second("second");
        EXPECT_EQ(GetCurrentApplication(), first.get());
    }
    EXPECT_EQ(GetCurrentApplication(), first.get());
    first.reset();
    EXPECT_EQ(GetCurrentApplication(), nullptr);
}

TEST(BaseApplication, OwnsTheServerItStarts)
{
    ASSERT_EQ(COrvTraceServer::GetInstance(), nullptr);
    {
        CTestApplication app("x");
        COrvTraceServer* server = COrvTraceServer::GetInstance();
        ASSERT_NE(server, nullptr);
        // Balances the GetInstance call above; the check after the block shows the application's
        // destruction ends the server it started.
        server->Release();
        EXPECT_LE(app.GetStartTime(), COrvTime::GetUtcNow());
        EXPECT_TRUE(app.GetStartTime().IsValid());
    }
    EXPECT_EQ(COrvTraceServer::GetInstance(), nullptr);
}

TEST(BaseApplication, UsesARunningServerAndTracesTheRun)
{
    // With this server published first, the application uses it instead of starting its own, and
    // the server outlives the application.
    CRecordingServer server("[Trace]\nSaveMsg=1\nDebug=1\n");
    CPublished published(server);
    {
        CTestApplication app("Ferrowrite");
        Arguments arguments{"/p/prog"};
        app.Execute(arguments.Count(), arguments.Vector());
    }
    COrvTraceServer* running = COrvTraceServer::GetInstance();
    EXPECT_EQ(running, &server);
    if (running)
        running->Release();

    server.WaitForBatch();
    std::vector<std::string> texts;
    for (const CRecordingServer::Record& record : server.Records())
        if (record.name.ends_with("/COrvBaseApplication"))
            texts.push_back(record.text.substr(0, record.text.find('\t')));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"Ferrowrite Kommandozeilenargumente: ", "Anwendung Ferrowrite wird gestartet.",
                                        "Anwendung Ferrowrite wird beendet."}));
}

TEST(ComponentVersion, Lines)
{
    COrvComponentVersion version("Ferrowrite", 1, 1, 21, "Orvanta GmbH");
    EXPECT_EQ(version.GetTitle(), "Ferrowrite");
    EXPECT_EQ(version.GetTitleLine(), "Ferrowrite, Version 1.1.21");
    EXPECT_EQ(version.GetCopyrightLine(), "Copyright (C) Orvanta GmbH");
    version.SetContact("www.example.org");
    EXPECT_EQ(version.GetCopyrightLine(), "Copyright (C) Orvanta GmbH (www.example.org)");

    const COrvComponentVersion& library = GetLibraryComponentVersion();
    EXPECT_EQ(library.GetName(), "Tarnwell");
    EXPECT_EQ(library.GetTitleLine(), "Orvanta Tarnwell, Version 1.0.15");
    EXPECT_EQ(library.GetCompany(), "Orvanta GmbH");
}

TEST(ComponentVersion, VersionText)
{
    const struct
    {
        const char* text;
        const char* version;
    } cases[] = {{nullptr, "1.0.0"}, {"", "1.0.0"},        {"abc", "1.0.0"},   {"3", "3.0.0"},
                 {"1.10", "1.10.0"}, {"1.1.21", "1.1.21"}, {"2.x.5", "2.0.0"}, {"99999999999", "1.0.0"}};
    // A null, empty, non-numeric or too large text leaves 1.0.0 rather than the 7.7.7 given to the
    // constructor; missing parts count as 0, and a part that is not a number zeroes itself and
    // those after it, so "2.x.5" gives 2.0.0.
    for (const auto& c : cases)
    {
        COrvComponentVersion version("n", 7, 7, 7);
        version.SetVersionText(c.text);
        EXPECT_EQ(version.GetVersionText(), c.version) << (c.text ? c.text : "null");
    }
}

} // namespace
