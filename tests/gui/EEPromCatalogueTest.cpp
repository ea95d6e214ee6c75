// The catalogue that the application keeps: quitting and ending while its changes cannot
// be written, over the real application and its boxes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "CEEPromCatalogue.h"
#include "CMainFrame.h"
#include "CSpiApp.h"
#include "EventLoopDeadline.h"
#include "ModalTestSupport.h"
#include "SpiAppTestSupport.h"
#include "StandardError.h"

using namespace FX;

namespace
{
constexpr const char* kNotSaved = "Ferrowrite: warning: The changes to the device definitions were not saved.\n";
constexpr const char* kQuitQuestion = "Quit without saving them?";
// The question to quit after the user chose not to write over a damaged file: it says so.
constexpr const char* kDeclinedQuitQuestion =
    "You chose not to write the changes to the device definitions over the damaged file";
constexpr const char* kWriteOverQuestion = "Write the device definitions shown over it?";
constexpr const char* kEditor = "Device type list";

// Whether the innermost modal box has this title and a label that holds fragment.
bool ModalShows(FXApp& app, const char* title, const char* fragment)
{
    auto* window = dynamic_cast<FXTopWindow*>(app.getModalWindow());
    if (window == nullptr || window->getTitle() != title)
        return false;
    std::vector<std::string> labels;
    CollectLabels(window, labels);
    return std::any_of(labels.begin(), labels.end(),
                       [&](const std::string& label) { return label.find(fragment) != std::string::npos; });
}

void Answer(FXApp& app, FXuint button)
{
    app.stopModal(dynamic_cast<FXTopWindow*>(app.getModalWindow()), static_cast<FXint>(button));
}

// A catalogue file the load cannot take: it is kept, and written over only when the
// user agrees.
constexpr const char* kDamaged = "\xff\xfe[\0D\0e\0v\0i\0c\0e\0\x31\0]\0\n\0";

class EEPromCatalogueTest : public ::testing::Test
{
protected:
    void SetUp() override { UseTemporaryHome(); }

    // Runs the application over the catalogue at path with the steps; what it writes
    // to standard error.
    std::string RunApplication(const std::string& path, const char* what)
    {
        return StandardErrorOf(
            [&]
            {
                CSpiApp app(false, path.c_str());
                Script script(&app);
                steps(app, script);
                EventLoopDeadline deadline(app, what);
                script.Start();
                Arguments arguments{"ferrowrite"};
                app.Init(arguments.Count(), arguments.Vector());
                exitCode = app.GetExitCode();
                scriptDone = script.Done();
            });
    }

    const ScratchDirectory scratch;
    const std::string damagedPath = scratch.Write("Ferrowrite.ini", std::string(kDamaged, 20));
    // A folder that is not there takes no file.
    const std::string unwritablePath = scratch.File("missing/Ferrowrite.ini");
    std::function<void(CSpiApp&, Script&)> steps;
    int exitCode = -1;
    bool scriptDone = false;
};
} // namespace

// Quit while the catalogue cannot be written asks whether to end without it: No keeps
// the window, Yes ends the program and leaves the file as it is. Each question says what
// writing does and what happened.
TEST_F(EEPromCatalogueTest, QuitEndsWithoutTheCatalogueOnlyWhenTheUserChooses)
{
    bool stayed = false;
    int rounds = 0;
    steps = [&](CSpiApp& app, Script& s)
    {
        s.Then(
            "the warning at start", [&] { return ModalShows(app, "EEProm warning", "is damaged."); },
            [&] { Answer(app, MBOX_OK); });
        for (const FXuint answer : {MBOX_CLICKED_NO, MBOX_CLICKED_YES})
            s.Then(
                 "the main window", [&] { return app.getModalWindow() == nullptr; },
                 [&]
                 {
                     stayed = rounds++ > 0 && app.GetMainWindow()->shown();
                     app.SetCatalogueModified();
                     app.handle(nullptr, FXSEL(SEL_COMMAND, FXApp::ID_QUIT), nullptr);
                 })
                .Then(
                    "the question to write over it",
                    [&]
                    {
                        return ModalShows(app, "EEProm warning", kWriteOverQuestion) &&
                               ModalShows(app, "EEProm warning", "is written as shown, with default values");
                    },
                    [&] { Answer(app, MBOX_CLICKED_NO); })
                .Then(
                    "the question to quit, after the choice not to write",
                    [&] { return ModalShows(app, "EEProm warning", kDeclinedQuitQuestion); },
                    [&, answer] { Answer(app, answer); });
    };
    const std::string err = RunApplication(damagedPath, "the quit without the catalogue");
    EXPECT_TRUE(scriptDone);
    EXPECT_TRUE(stayed) << "No keeps the window";
    EXPECT_EQ(0, exitCode);
    EXPECT_EQ(std::string(kDamaged, 20), ReadFile(damagedPath));
    EXPECT_NE(std::string::npos, err.find(kNotSaved)) << err;
}

// A named pipe is no catalogue to read or write: one warning says so, and quitting after a
// change tells that the save failed, without asking to write over a damaged file.
TEST_F(EEPromCatalogueTest, ANamedPipeIsToldOnceAndNeverWritten)
{
    const std::string pipe = scratch.File("pipe.ini");
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    steps = [&](CSpiApp& app, Script& s)
    {
        s.Then(
             "the warning at start", [&] { return ModalShows(app, "EEProm warning", "is a named pipe, not a file"); },
             [&] { Answer(app, MBOX_OK); })
            .Then(
                "the main window", [&] { return app.getModalWindow() == nullptr; },
                [&]
                {
                    app.SetCatalogueModified();
                    app.handle(nullptr, FXSEL(SEL_COMMAND, FXApp::ID_QUIT), nullptr);
                })
            .Then(
                "the box that the save failed",
                [&]
                { return ModalShows(app, "File-Error", "could not be saved: it is no regular file of a sane size"); },
                [&] { Answer(app, MBOX_OK); })
            .Then(
                "the question to quit, after the failed write",
                [&] { return ModalShows(app, "EEProm warning", "could not be written to"); },
                [&] { Answer(app, MBOX_CLICKED_YES); });
    };
    const std::string err = RunApplication(pipe, "the quit over a named pipe");
    EXPECT_TRUE(scriptDone);
    EXPECT_EQ(0, exitCode);
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    EXPECT_EQ(std::string::npos, err.find("damaged")) << err;
    EXPECT_NE(std::string::npos, err.find(kNotSaved)) << err;
}

// A signal ends the program in whatever box is up, asks nothing more, and leaves a file
// it may not write unasked as it is.
TEST_F(EEPromCatalogueTest, TerminationEndsInEveryStateAndKeepsTheFile)
{
    const struct
    {
        const char* what;
        bool damaged;
        // The title and a fragment of the box in which the signal comes; none: the
        // main window.
        const char* title;
        const char* fragment;
        bool notSaved;
    } cases[] = {
        {"the warning at start", true, "EEProm warning", "is damaged.", false},
        {"the main window over a damaged file", true, nullptr, nullptr, true},
        {"the question to write over it", true, "EEProm warning", kWriteOverQuestion, true},
        {"the question to quit", true, "EEProm warning", kQuitQuestion, true},
        {"the main window over an unwritable file", false, nullptr, nullptr, true},
        {"the box that the save failed", false, "File-Error", "could not be saved: No such file or directory", true},
        {"the question to quit over an unwritable file", false, "EEProm warning", kQuitQuestion, true},
        {"the device-definitions editor over a damaged file", true, kEditor, "Device definitions", true},
        {"the device-definitions editor over an unwritable file", false, kEditor, "Device definitions", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string& path = c.damaged ? damagedPath : unwritablePath;
        steps = [&](CSpiApp& app, Script& s)
        {
            const auto terminate = [&app] { app.Terminate(); };
            const bool atStart = c.title != nullptr && std::string(c.fragment) == "is damaged.";
            if (atStart)
            {
                s.Then(
                    "the warning at start", [&] { return ModalShows(app, c.title, c.fragment); }, terminate);
                return;
            }
            if (c.damaged)
                s.Then(
                    "the warning at start", [&] { return ModalShows(app, "EEProm warning", "is damaged."); },
                    [&] { Answer(app, MBOX_OK); });
            s.Then(
                "the main window", [&] { return app.getModalWindow() == nullptr; },
                [&, terminate]
                {
                    app.SetCatalogueModified();
                    if (c.title == nullptr)
                        terminate();
                    else if (std::string(c.title) == kEditor)
                        app.GetMainWindow()->handle(nullptr, FXSEL(SEL_COMMAND, CMainFrame::ID_DEVICETYPELIST),
                                                    nullptr);
                    else
                        app.handle(nullptr, FXSEL(SEL_COMMAND, FXApp::ID_QUIT), nullptr);
                });
            if (c.title == nullptr)
                return;
            // The boxes before the one the signal comes in take their first answer.
            if (std::string(c.fragment) == kQuitQuestion)
                s.Then(
                    "the box before the question to quit",
                    [&] { return app.getModalWindow() != nullptr && !ModalShows(app, c.title, c.fragment); },
                    [&] { Answer(app, c.damaged ? FXuint(MBOX_CLICKED_NO) : FXuint(MBOX_OK)); });
            s.Then(
                "the box of the signal", [&] { return ModalShows(app, c.title, c.fragment); }, terminate);
        };
        const std::string before = ReadFile(path);
        const std::string err = RunApplication(path, c.what);
        EXPECT_TRUE(scriptDone);
        EXPECT_EQ(0, exitCode);
        EXPECT_EQ(before, ReadFile(path));
        EXPECT_EQ(c.notSaved, err.find(kNotSaved) != std::string::npos) << err;
        EXPECT_EQ(err.find(kNotSaved), err.rfind(kNotSaved)) << "said once\n" << err;
    }
}

// Ending without anybody to ask writes the changes only where that needs no question.
TEST_F(EEPromCatalogueTest, EndingUnaskedWritesOnlyWhatNeedsNoQuestion)
{
    const std::string soundPath = scratch.Write("sound.ini", "");
    const struct
    {
        const char* what;
        const std::string& path;
        const char* said;
    } cases[] = {
        {"a damaged file", damagedPath, "is damaged and was not written.\n"},
        {"a folder that is not there", unwritablePath, "could not be saved: No such file or directory\n"},
        {"a sound file", soundPath, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string before = ReadFile(c.path);
        CEEPromCatalogue catalogue(c.path.c_str());
        catalogue.GetTypes();
        catalogue.SetModified();
        const std::string err = StandardErrorOf([&] { catalogue.EndUnasked(); });
        EXPECT_FALSE(catalogue.IsModified());
        if (c.said == nullptr)
        {
            EXPECT_EQ("", err);
            EXPECT_NE(std::string::npos, ReadFile(c.path).find("Device33=")) << "the built-in types are written";
            continue;
        }
        EXPECT_NE(std::string::npos, err.find(c.said)) << err;
        EXPECT_NE(std::string::npos, err.find(kNotSaved)) << err;
        EXPECT_EQ(before, ReadFile(c.path));
    }
}
