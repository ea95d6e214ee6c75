// The help wrapper with stand-in viewers found on the test's own PATH, and the
// real program opening its real help file in the real viewer on a display of
// its own.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "CHtmlHelp.h"
#include "CMainFrame.h"
#include "CSpiApp.h"
#include "ChildProcess.h"
#include "EventLoopDeadline.h"
#include "ModalTestSupport.h"
#include "PrivateDisplay.h"
#include "ScopedVariable.h"
#include "ScratchDirectory.h"
#include "SpiAppTestSupport.h"
#include "TestDeadline.h"

namespace
{

// Records its argument and its pid, then stays like a viewer showing a file.
constexpr const char* kStayingViewer = "printf '%s' \"$1\" > arg.tmp && /bin/mv arg.tmp arg\n"
                                       "echo $$ > pid.tmp && /bin/mv pid.tmp pid\n"
                                       "exec /bin/sleep 60\n";

// A scratch directory that is the whole PATH, so that "xchm" is the stand-in
// written there or nothing; the help file lies there too.
class ViewerScratch
{
public:
    // m_oScratch is declared before m_oPath, so the directory exists when its path becomes PATH;
    // members are destroyed in reverse order, so PATH is put back before the directory goes.
    ViewerScratch() : m_oPath("PATH", m_oScratch.Path().c_str()) {}

    // body: the stand-in's shell script, run in the scratch directory.
    void WriteViewer(const std::string& body, mode_t mode = 0755) const
    {
        // The script first changes into the scratch directory, exiting with 9 if it cannot, so
        // that the relative names arg and pid that the bodies write land beside the help file
        // whatever directory the wrapper starts it in.
        const std::string viewer =
            m_oScratch.Write("xchm", "#!/bin/sh\ncd '" + m_oScratch.Path() + "' || exit 9\n" + body);
        ::chmod(viewer.c_str(), mode);
    }
    std::string WriteHelpFile() const { return m_oScratch.Write("Ferrowrite.chm", "help"); }
    const std::string& Directory() const { return m_oScratch.Path(); }
    // The full path of a name inside the scratch directory, whether or not that file exists yet.
    std::string File(const char* name) const { return m_oScratch.File(name); }

    // What the stand-in was started with; empty until it has written it.
    std::string Argument() const { return ReadFile(m_oScratch.File("arg")); }
    // Polls the pid file until it is non-empty. The script writes it to pid.tmp and then renames
    // it, so a partly written number is never read. On timeout, the expectation fails and -1 is
    // returned.
    pid_t AwaitViewerPid() const
    {
        std::string pid;
        // The lambda stores each read into pid, so the value that ended the wait is the one parsed
        // below.
        EXPECT_TRUE(WaitUntil([&] { return !(pid = ReadFile(m_oScratch.File("pid"))).empty(); }))
            << "the viewer did not start";
        return pid.empty() ? -1 : static_cast<pid_t>(std::stol(pid));
    }

private:
    ScratchDirectory m_oScratch;
    // Restores the earlier PATH when the object goes.
    ScopedVariable m_oPath;
};

// Neither running nor a zombie: gone and reaped.
bool IsGone(pid_t pid)
{
    // kill with signal 0 delivers nothing and only checks the pid. A zombie still answers 0, so
    // ESRCH means the process was also reaped. errno is read only after a failed call, and any
    // error other than ESRCH counts as not gone.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

// Show counts as success in two cases: the viewer is still running, or it ended with status 0, as
// one that hands the file to a viewer already open does. A missing help file, a missing or
// non-executable viewer, a non-zero exit or death by a signal all give false.
TEST(HtmlHelpTest, ShowSucceedsOnlyWhenTheViewerShowsTheFile)
{
    const struct
    {
        const char* name;
        const char* viewer; // null: no viewer on PATH
        mode_t mode;
        // Whether the help file is written into the scratch directory.
        bool file;
        // The result expected from Show.
        bool shown;
    } cases[] = {
        {"a viewer that stays", kStayingViewer, 0755, true, true},
        {"no help file", kStayingViewer, 0755, false, false},
        {"no viewer", nullptr, 0, true, false},
        {"a viewer that cannot be run", kStayingViewer, 0644, true, false},
        {"a viewer failing at once", "exit 3\n", 0755, true, false},
        {"a viewer killed at once", "kill -KILL $$\n", 0755, true, false},
        {"a viewer handing the file on and ending well", "exit 0\n", 0755, true, true},
    };
    // Each case builds its own scratch directory, so no viewer, help file or PATH setting carries
    // over from the case before.
    for (const auto& c : cases)
    {
        const ViewerScratch scratch;
        if (c.viewer != nullptr)
            scratch.WriteViewer(c.viewer, c.mode);
        if (c.file)
            scratch.WriteHelpFile();
        // The wrapper is given the help file's name and the directory to find it in, here the
        // scratch directory.
        CHtmlHelp help("Ferrowrite.chm", scratch.Directory());
        // The case's name is printed with a failure so the failing row of the table can be told.
        EXPECT_EQ(help.Show(), c.shown) << c.name;
    }
}

// With help file F, the page "batch.html" or "/batch.html" makes the viewer's argument
// "file:F#xchm:/batch.html", since a leading slash is added when missing. An empty or null page
// passes F alone, as Show does.
TEST(HtmlHelpTest, ShowTopicOpensThePageWithinTheFile)
{
    const struct
    {
        const char* page;
        const char* argument; // after the file's path
    } cases[] = {
        {"/batch.html", "#xchm:/batch.html"},
        {"batch.html", "#xchm:/batch.html"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases)
    {
        const ViewerScratch scratch;
        scratch.WriteViewer(kStayingViewer);
        const std::string file = scratch.WriteHelpFile();
        CHtmlHelp help("Ferrowrite.chm", scratch.Directory());
        EXPECT_TRUE(help.ShowTopic(c.page));
        // The script writes arg before pid, so once the pid is there the argument is complete.
        scratch.AwaitViewerPid();
        // An empty expected argument means the bare path, any other the file URL with the page
        // appended.
        EXPECT_EQ(scratch.Argument(), *c.argument ? "file:" + file + c.argument : file) << c.argument;
    }
    // Plain Show, checked last, hands the viewer the file's path alone.
    const ViewerScratch scratch;
    scratch.WriteViewer(kStayingViewer);
    const std::string file = scratch.WriteHelpFile();
    CHtmlHelp help("Ferrowrite.chm", scratch.Directory());
    EXPECT_TRUE(help.Show());
    scratch.AwaitViewerPid();
    EXPECT_EQ(scratch.Argument(), file);
}

namespace
{

// An empty handler: catching SIGCHLD without SA_RESTART makes blocking calls in the wrapper return
// early with EINTR.
void IgnoreSignal(int) {}

// How the process treats SIGCHLD, which the wrapper must not depend on.
enum class ChildSignal
{
    Default,
    Handled, // a handler that interrupts blocking calls
    Ignored, // the system reaps the children itself
};

// Runs each test under one SIGCHLD disposition. SetUp saves the process's disposition and TearDown
// restores it, so later tests do not inherit the one under test.
class HtmlHelpViewerTest : public ::testing::TestWithParam<ChildSignal>
{
protected:
    void SetUp() override
    {
        // Value-initialised, so sa_flags is zero and SA_RESTART is not set.
        struct sigaction action
        {
        };
        sigemptyset(&action.sa_mask);
        // Default keeps SIG_DFL, Handled installs the empty handler, and Ignored sets SIG_IGN.
        action.sa_handler = GetParam() == ChildSignal::Default   ? SIG_DFL
                            : GetParam() == ChildSignal::Handled ? IgnoreSignal
                                                                 : SIG_IGN;
        ::sigaction(SIGCHLD, &action, &m_oSaved);
    }
    // Restores the disposition saved by SetUp.
    void TearDown() override { ::sigaction(SIGCHLD, &m_oSaved, nullptr); }

private:
    // The SIGCHLD disposition found at SetUp.
    struct sigaction m_oSaved
    {
    };
};

} // namespace

// While two wrappers live, losing one leaves its viewer running. A viewer killed from outside must
// be reaped while the wrapper still lives. The last wrapper to go must close and reap every viewer
// left. This must hold under each of the three SIGCHLD dispositions.
TEST_P(HtmlHelpViewerTest, TheLastWrapperClosesTheViewersAndNoneStaysAZombie)
{
    const ViewerScratch scratch;
    scratch.WriteViewer(kStayingViewer);
    const std::string file = scratch.WriteHelpFile();
    // Counts are compared with this starting value, so wrappers alive elsewhere in the process do
    // not matter.
    const int before = CHtmlHelp::GetInstanceCount();
    // Held in an optional so this wrapper can be destroyed at a chosen point by reset, not only at
    // the end of scope.
    auto last = std::make_optional<CHtmlHelp>("Ferrowrite.chm", scratch.Directory());
    pid_t kept = -1;
    {
        // This wrapper goes at the closing brace while the other still lives.
        CHtmlHelp other("Ferrowrite.chm", scratch.Directory());
        EXPECT_EQ(CHtmlHelp::GetInstanceCount(), before + 2);
        ASSERT_TRUE(other.Show());
        kept = scratch.AwaitViewerPid();
    }
    EXPECT_EQ(CHtmlHelp::GetInstanceCount(), before + 1);
    // kill returning 0 shows the viewer's pid still answers after its wrapper was destroyed.
    EXPECT_EQ(::kill(kept, 0), 0) << "one of two wrappers went: its viewer stays open";

    // A viewer the user closes is reaped while the wrapper lives on.
    ::unlink(scratch.File("pid").c_str());
    // The old pid file was removed just before, so the wait below can only see the new viewer's
    // pid.
    ASSERT_TRUE(last->Show());
    const pid_t closed = scratch.AwaitViewerPid();
    // A different pid shows that Show started a second viewer and did not reuse the first.
    ASSERT_NE(closed, kept);
    ::kill(closed, SIGTERM);
    // Polled, since the wrapper reaps the ended viewer some time after the SIGTERM.
    EXPECT_TRUE(WaitUntil([&] { return IsGone(closed); })) << "the closed viewer stays a zombie";

    // Destroys the last wrapper.
    last.reset();
    EXPECT_EQ(CHtmlHelp::GetInstanceCount(), before);
    // Checked at once without waiting: the destructor must have closed and reaped the kept viewer
    // before it returned.
    EXPECT_TRUE(IsGone(kept)) << "the last wrapper went: its viewers are closed and reaped";
}

// The third argument names each instance after its disposition, so a failure shows which one it
// was.
INSTANTIATE_TEST_SUITE_P(ChildSignals, HtmlHelpViewerTest,
                         ::testing::Values(ChildSignal::Default, ChildSignal::Handled, ChildSignal::Ignored),
                         [](const ::testing::TestParamInfo<ChildSignal>& info)
                         {
                             return info.param == ChildSignal::Default   ? "Default"
                                    : info.param == ChildSignal::Handled ? "Handled"
                                                                         : "Ignored";
                         });

namespace
{

// The ids of the visible windows whose title matches the pattern, one a line.
std::string FindWindows(const std::string& pattern)
{
    // xdotool prints matching window ids to standard output; an empty string means no such window
    // is visible yet.
    return RunProcess({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", pattern}).out;
}

// One row of the program test: the settings that choose a language, and what the program then
// shows in it.
struct HelpLanguage
{
    // Names the test instance and its screenshot.
    const char* name;
    // Written as the program's settings before it starts; empty keeps English.
    const char* settings;
    // The help file's name for the language, which must be set back after the missing file is
    // tried.
    const char* file;
    const char* title; // the help file's own, which the viewer shows in its title
    // The label the error box shows when the help file is missing.
    const char* errorText;
};

// gtest calls this to print a parameter, so failures show the language's name rather than raw
// bytes.
void PrintTo(const HelpLanguage& language, std::ostream* out)
{
    *out << language.name;
}

class HtmlHelpProgramTest : public ::testing::TestWithParam<HelpLanguage>
{
};

} // namespace

// Runs the whole program. It clicks the Help button with real input and waits for the viewer's
// window, titled after the language's help file. It then names a missing file to force one error
// box, quits with Ctrl+Q, and checks that the viewer outlives the event loop but not the
// application object.
TEST_P(HtmlHelpProgramTest, HelpOpensTheHelpFileOfTheLanguageAndQuittingClosesIt)
{
    // The real input and the viewer's windows meet no other test's windows.
    const PrivateDisplay display;
    // Without its own X server the test has nowhere to click.
    ASSERT_TRUE(display.IsRunning()) << "no Xvfb of the test's own";
    // The four locale variables are set aside for the test, so the language comes only from the
    // settings written below.
    const ScopedVariable language("LANGUAGE", nullptr);
    const ScopedVariable all("LC_ALL", nullptr);
    const ScopedVariable messages("LC_MESSAGES", nullptr);
    const ScopedVariable lang("LANG", nullptr);
    WriteSettings(GetParam().settings);
    // An anchored pattern for the viewer's title; for English it is "^xCHM.*: Ferrowrite Help$".
    const std::string viewerTitle = std::string("^xCHM.*: ") + GetParam().title + "$";

    // Built before the script, which needs the application to poll.
    auto app = std::make_unique<CSpiApp>(false);
    std::string viewer;
    std::vector<ShownWindow> shownBoxes;
    {
        // One deadline covers all three steps, so its limit is four times the usual one.
        EventLoopDeadline deadline(*app, "the help, its error box and the quit", 4 * kDeadlineMs);
        // Closes message boxes as they appear and keeps a record of each.
        MessageBoxCloser boxes(*app);
        // Each Then pairs a condition with an action. The script runs the action once the
        // condition holds, in the given order.
        Script script(app.get());
        script
            .Then(
                "the main window", [&] { return app->GetMainWindow()->shown(); },
                [&]
                {
                    // The Help button is found by its target and message, not its label, so the
                    // search works in both languages.
                    FX::FXWindow* main = app->GetMainWindow();
                    auto* button = FindWidget<FX::FXButton>(
                        main, [&](FX::FXButton* b)
                        { return b->getTarget() == main && b->getSelector() == CMainFrame::ID_HELP; });
                    ASSERT_NE(button, nullptr);
                    // Converts the button's centre into root-window coordinates, which is what
                    // xdotool moves the pointer to.
                    FX::FXint x = 0;
                    FX::FXint y = 0;
                    button->translateCoordinatesTo(x, y, app->getRootWindow(), button->getWidth() / 2,
                                                   button->getHeight() / 2);
                    // Flushes pending requests first, so the server has mapped and placed the
                    // window before the real click is sent.
                    app->flush(true);
                    RunProcess({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
                })
            .Then(
                "the viewer's window", [&] { return !(viewer = FindWindows(viewerTitle)).empty(); },
                [&]
                {
                    // No box had appeared when the viewer came up, so Help did not fail.
                    EXPECT_EQ(boxes.Boxes().size(), 0u) << "Help did not open the viewer";
                    SaveScreenshot(*app, std::string("help-viewer-") + GetParam().name);
                    // The file gone: the error box.
                    app->GetHelp().SetFileName("Missing.chm");
                    EXPECT_FALSE(app->ShowHelp());
                    // The name is set back, which the check after the run confirms.
                    app->GetHelp().SetFileName(GetParam().file);
                })
            .Then(
                "the error box", [&] { return boxes.Boxes().size() == 1; },
                [&]
                {
                    // --sync waits until the main window has the focus, so Ctrl+Q goes to its
                    // accelerators and quits.
                    const std::string main = std::to_string(app->GetMainWindow()->id());
                    RunProcess({"/usr/bin/xdotool", "windowfocus", "--sync", main, "key", "ctrl+q"});
                });
        script.Start();
        Arguments arguments{"ferrowrite"};
        // Init runs the event loop, and the script's steps happen inside it until the quit ends
        // the loop.
        app->Init(arguments.Count(), arguments.Vector());
        // Done tells whether every step ran before the loop ended.
        EXPECT_TRUE(script.Done());
        // Copied while the closer still exists, since it goes at the closing brace.
        shownBoxes = boxes.Boxes();
    }
    ASSERT_EQ(shownBoxes.size(), 1u);
    EXPECT_TRUE(HasLabel(shownBoxes[0], GetParam().errorText));
    // The name set back after the error is still the language's own file.
    EXPECT_EQ(app->GetHelp().GetFileName(), GetParam().file);

    ASSERT_FALSE(viewer.empty());
    // xdotool may list several ids, one per line; the first is asked for its process id.
    const pid_t pid =
        std::stoi(RunProcess({"/usr/bin/xdotool", "getwindowpid", viewer.substr(0, viewer.find('\n'))}).out);
    // The loop has ended, but the application object still exists, and so does its viewer.
    EXPECT_EQ(::kill(pid, 0), 0) << "the viewer runs while the program does";
    // Destroying the application must close its viewer and reap it before returning, so IsGone is
    // checked without waiting.
    app.reset();
    EXPECT_TRUE(IsGone(pid)) << "the program has ended: its viewer is closed and reaped";
    // Polled, since the X server removes the window some time after its process ends.
    EXPECT_TRUE(WaitUntil([&] { return FindWindows(viewerTitle).empty(); })) << "the viewer's window stays";
}

// The English and German rows; each instance is named after its language.
INSTANTIATE_TEST_SUITE_P(Languages, HtmlHelpProgramTest,
                         ::testing::Values(HelpLanguage{"English", "", "Ferrowrite.chm", "Ferrowrite Help",
                                                        "Help not available."},
                                           HelpLanguage{"German", "locale=de\n", "Ferrowrite-de.chm",
                                                        "Ferrowrite-Hilfe", "Hilfe nicht verfügbar."}),
                         [](const ::testing::TestParamInfo<HelpLanguage>& info) { return info.param.name; });
