// Language, About box and help of the running application, on real windows.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "CCharsetConverter.h"
#include "CDigitalWindow.h"
#include "CEEPromWindow.h"
#include "CHexfileWindow.h"
#include "COptionWindow.h"
#include "CProgrammerInfo.h"
#include "CProgrammerWindow.h"
#include "CSpiApp.h"
#include "EventLoopDeadline.h"
#include "OrvPaths.h"
#include "ModalTestSupport.h"
#include "ScopedVariable.h"
#include "SpiAppTestSupport.h"
#include "StandardError.h"
#include "TestDeadline.h"
#include "WidgetTestSupport.h"

namespace
{

// One locale setting with the texts the run must show for it; name becomes the suffix of the
// test's name.
struct LanguageCase
{
    const char* name;
    // Lines written into section SETTINGS before the application starts; the empty string writes
    // no locale entry at all.
    const char* settings;
    const char* aboutTitle;
    const char* errorCaption;
    const char* errorText;
    const char* statusText; // the toolkit's own text, from the "FX" catalogue
};

class SpiAppLanguageTest : public ::testing::TestWithParam<LanguageCase>
{
};

TEST_P(SpiAppLanguageTest, WindowTitlesFollowTheLocaleSetting)
{
    // With all four locale variables cleared, only the registry setting decides the language, so
    // the outcome does not depend on the environment the test runs in.
    const ScopedVariable language("LANGUAGE", nullptr);
    const ScopedVariable all("LC_ALL", nullptr);
    const ScopedVariable messages("LC_MESSAGES", nullptr);
    const ScopedVariable lang("LANG", nullptr);
    // No help viewer can be found.
    const ScratchDirectory emptyDirectory;
    // ShowHelp's false result and its error box, checked below, both depend on this empty search
    // path.
    const ScopedVariable path("PATH", emptyDirectory.Path().c_str());
    WriteSettings(GetParam().settings);

    TimerProbe probe;
    CSpiApp app(false);
    EventLoopDeadline deadline(app, "the About box, the help error box and the exit");
    std::string mainTitle;
    std::string statusText;
    ShownWindow about;
    ShownWindow help;
    // Each box's close is scheduled before the call that shows it, because ShowAbout and ShowHelp
    // return only once their box is closed; the scheduled callback runs inside that box's own
    // loop.
    probe.Schedule(app,
                   [&]
                   {
                       mainTitle = app.GetMainWindow()->getTitle().text();
                       // The status line is built only to read its normal text, which comes from
                       // the toolkit's catalogue, so it shows that the toolkit's own texts follow
                       // the same setting.
                       statusText = (new FX::FXStatusLine(app.GetMainWindow()))->getNormalText().text();
                       probe.Schedule(app, [&] { CloseModal(app, about); });
                       app.ShowAbout();
                       probe.Schedule(app, [&] { CloseModal(app, help); });
                       EXPECT_FALSE(app.ShowHelp());
                       // Ending the loop here lets Init return so the expectations below run.
                       app.exit(0);
                   });
    Arguments arguments{"ferrowrite"};
    app.Init(arguments.Count(), arguments.Vector());

    EXPECT_EQ(app.GetExitCode(), 0);
    // The main window's title is the same in every language.
    EXPECT_EQ(mainTitle, "Ferrowrite");
    EXPECT_EQ(about.title, GetParam().aboutTitle);
    EXPECT_TRUE(HasLabel(about, app.GetAboutText()));
    EXPECT_EQ(help.title, GetParam().errorCaption);
    EXPECT_TRUE(HasLabel(help, GetParam().errorText));
    EXPECT_EQ(statusText, GetParam().statusText);
}

// The name field becomes the test's suffix, for example
// Locales/SpiAppLanguageTest.WindowTitlesFollowTheLocaleSetting/German.
INSTANTIATE_TEST_SUITE_P(Locales, SpiAppLanguageTest,
                         ::testing::Values(LanguageCase{"SystemDefault", "", "About Ferrowrite", "Application error",
                                                        "Help not available.", "Ready."},
                                           LanguageCase{"German", "locale=de\n", "Über Ferrowrite", "Anwendungsfehler",
                                                        "Hilfe nicht verfügbar.", "Bereit."}),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) { return info.param.name; });

TEST(SpiAppInteractiveTest, ClosingTheMainWindowEndsTheRunWithExitCode0)
{
    UseTemporaryHome();
    TimerProbe probe;
    CSpiApp app(false);
    // No exit is called: closing the main window alone must end the loop that Init runs.
    probe.Schedule(app, [&] { app.GetMainWindow()->close(true); });
    EventLoopDeadline deadline(app, "the end of the run after the main window's close");
    Arguments arguments{"ferrowrite"};
    app.Init(arguments.Count(), arguments.Vector());
    EXPECT_EQ(app.GetExitCode(), 0);
    EXPECT_FALSE(app.IsBatchMode());
}

// A catalogue that cannot be saved is never lost without a word: a line on standard
// error, and the "File-Error" box over a window that asks.
TEST(SpiAppCatalogueTest, AFailedSaveIsReported)
{
    UseTemporaryHome();
    const ScratchDirectory scratch;
    // The directory missing is never created, so each save fails with the system's No such file or
    // directory text that ends the expected message.
    const std::string path = scratch.File("missing/Ferrowrite.ini");
    CEEPromTypes types(path.c_str());
    // Even with no types left, the save still tries the file and fails on the missing directory.
    types.GetTypes().clear();
    const std::string said = "File <" + path + "> could not be saved: No such file or directory";
    const std::string expected = "Ferrowrite: error: " + said + "\n";
    // With no owner window only the standard-error line appears; this runs before any event loop,
    // and no box close is scheduled for it.
    EXPECT_EQ(StandardErrorOf([&] { EXPECT_FALSE(CEEPromCatalogue::Save(types, nullptr)); }), expected);

    TimerProbe probe;
    CSpiApp app(false);
    ShownWindow box;
    std::string err;
    probe.Schedule(app,
                   [&]
                   {
                       probe.Schedule(app, [&] { CloseModal(app, box); });
                       // With the main window as owner the same line goes to standard error and
                       // the File-Error box opens; the close scheduled just before lets Save
                       // return.
                       err = StandardErrorOf([&] { EXPECT_FALSE(CEEPromCatalogue::Save(types, app.GetMainWindow())); });
                       app.exit(0);
                   });
    Arguments arguments{"ferrowrite"};
    app.Init(arguments.Count(), arguments.Vector());
    EXPECT_EQ(err, expected);
    EXPECT_EQ(box.title, "File-Error");
    EXPECT_TRUE(HasLabel(box, said)) << ::testing::PrintToString(box.labels);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A catalogue file that does not read as it stands keeps the user's types: the window
// says so at start, and the file is written over only once the user agrees.
TEST(SpiAppCatalogueTest, ADamagedFileIsShownAndKeptUntilTheUserAgrees)
{
    UseTemporaryHome();
    const ScratchDirectory scratch;
    const std::string path = scratch.File("Ferrowrite.ini");
    // A Device2 entry under section Device1 with CRLF line ends; the checks below show it counts
    // as one record of which none is read.
    const std::string damaged = "[Device1]\r\nDevice2=MINE,5,128,-1,-1,16,1,0,0,0,0,-1,-1,-1,-1,121\r\n";
    WriteFile(path, damaged);
    ShownWindow warning;
    ShownWindow question;
    std::vector<bool> saved;
    {
        CSpiApp app(false, path.c_str());
        // When the file cannot be read as it stands, the built-in types are used, which M25P80
        // being present shows.
        EXPECT_TRUE(app.GetEEPromTypes().GetTypes().count("M25P80")) << "the built-in types stand in";
        TimerProbe probe;
        Script script(&app);
        // Schedules a callback that records the question box and ends its modal loop with the
        // given button, as a user's click would.
        const auto answer = [&](FXuint button)
        {
            probe.Schedule(app,
                           [&app, &question, button]
                           {
                               CloseModal(app, question);
                               app.stopModal(dynamic_cast<FXTopWindow*>(app.getModalWindow()), button);
                           });
        };
        // Steps run in order, each once its condition holds: first the warning shown at start,
        // then the main window once no modal window is left.
        script
            .Then(
                "the warning", [&] { return app.getModalWindow() != nullptr; }, [&] { CloseModal(app, warning); })
            .Then(
                "the main window", [&] { return app.getModalWindow() == nullptr; },
                [&]
                {
                    // Answering No to the question that Save asks before writing over the file:
                    // saved gets false and the file stays byte for byte.
                    answer(FX::MBOX_CLICKED_NO);
                    saved.push_back(CEEPromCatalogue::Save(app.GetEEPromTypes(), app.GetMainWindow()));
                    EXPECT_EQ(damaged, ReadFile(path));
                    // Marking the catalogue modified before the exit checks that the end of the
                    // run does not write over the damaged file either, as the check after the
                    // block shows.
                    app.SetCatalogueModified();
                    app.exit(0);
                });
        script.Start();
        Arguments arguments{"ferrowrite"};
        app.Init(arguments.Count(), arguments.Vector());
        // Done shows that both steps ran, not only that the loop ended.
        EXPECT_TRUE(script.Done());
    }
    EXPECT_EQ(damaged, ReadFile(path)) << "not written at the end either";
    EXPECT_EQ(warning.title, "EEProm warning");
    const std::string joined = ::testing::PrintToString(warning.labels);
    EXPECT_NE(std::string::npos, joined.find("The device definitions file <" + path + "> is damaged.")) << joined;
    EXPECT_NE(std::string::npos, joined.find("The file holds 1 type records, of which only 0 could be read")) << joined;
    EXPECT_EQ(saved, std::vector<bool>{false});

    // Once the user agrees, the file takes the types shown.
    CEEPromTypes types(path.c_str());
    types.Load();
    TimerProbe probe;
    CSpiApp app(false);
    probe.Schedule(app,
                   [&]
                   {
                       probe.Schedule(app,
                                      [&]
                                      {
                                          CloseModal(app, question);
                                          app.stopModal(dynamic_cast<FXTopWindow*>(app.getModalWindow()),
                                                        FX::MBOX_CLICKED_YES);
                                      });
                       saved.push_back(CEEPromCatalogue::Save(types, app.GetMainWindow()));
                       app.exit(0);
                   });
    Arguments arguments{"ferrowrite"};
    app.Init(arguments.Count(), arguments.Vector());
    // saved now holds the earlier No followed by this run's Yes.
    EXPECT_EQ(saved, (std::vector<bool>{false, true}));
    EXPECT_NE(damaged, ReadFile(path));
    EXPECT_TRUE(types.GetLoadProblems().empty());
}

// A name of a megabyte once ended the program with an X error wherever a list showed
// it: the load cuts it to what one line of the file holds.
TEST(SpiAppCatalogueTest, AMegabyteNameIsCutAndEveryListShows)
{
    // No memory type stored by an earlier test in this process.
    WriteSettings("");
    const ScratchDirectory scratch;
    const std::string path = scratch.File("Ferrowrite.ini");
    const std::string fields = ",5,128,-1,-1,16,1,0,0,0,0,-1,-1,-1,-1,121";
    // The first name is 1 << 20 = 1048576 characters long; the second entry is ordinary, so two
    // types load.
    WriteFile(path, "[Device1]\nDevice1=" + std::string(1 << 20, 'N') + fields + "\nDevice2=MINE" + fields + "\n");
    CSpiApp app(false, path.c_str());
    const auto& types = app.GetEEPromTypes().GetTypes();
    ASSERT_EQ(2u, types.size());
    // The type map is ordered by name, and a name of N characters sorts after MINE, so rbegin
    // gives the cut name.
    const std::string name = types.rbegin()->first;
    // With the 41 characters of fields, the expected name is 1023 - 17 - 41 = 965 characters.
    EXPECT_EQ(std::string(1023 - 17 - fields.size(), 'N'), name) << "as long as one line holds";
    ASSERT_EQ(1u, app.GetEEPromTypes().GetLoadProblems().size());
    // The problem text names the record and gives both lengths, here 1048576 and 965.
    EXPECT_EQ("Device1: the type name of 1048576 bytes is cut to " + std::to_string(name.size()) + ".",
              app.GetEEPromTypes().GetLoadProblems()[0].Text(false));

    // Making the cut name the current device means the lists built below select and show it.
    app.SetDeviceName(name.c_str());
    // Each step waits for its window: on a slow start the steps' times have passed when
    // the warning's loop runs, and an end asked for inside it would end that loop only.
    EventLoopDeadline deadline(app, "the warning and the lists");
    Script script(&app);
    script
        .Then(
            "the warning about the cut name", [&] { return app.getModalWindow() != nullptr; },
            [&]
            {
                ShownWindow warning;
                CloseModal(app, warning);
            })
        .Then(
            "the main window", [&] { return app.getModalWindow() == nullptr; },
            [&]
            {
                FXDialogBox box(app.GetMainWindow(), "types");
                // A settings panel in its own dialog lists the types and shows the current device,
                // so the long name reaches its widgets.
                auto* panel = new CProgrammerInfo(&box, PROGRAMMER_MODE_WRITE);
                box.create();
                box.show(PLACEMENT_SCREEN);
                // Refreshing, repainting and flushing push all drawing to the display, so a
                // failure from the long name would surface here, before the check.
                app.forceRefresh();
                app.repaint();
                app.flush(TRUE);
                EXPECT_EQ(name, panel->GetDeviceName());
                app.exit(0);
            });
    script.Start();
    Arguments arguments{"ferrowrite"};
    app.Init(arguments.Count(), arguments.Vector());
}

// Quit with a catalogue that cannot be saved: the box shows over the window, and the
// answer No to ending without it keeps the window, so that the user can make the place
// writable and quit again.
TEST(SpiAppCatalogueTest, AFailedSaveAtQuitKeepsTheWindow)
{
    UseTemporaryHome();
    const ScratchDirectory scratch;
    // The folder is created only after the first quit, so the first save fails and the second
    // succeeds.
    const std::string folder = scratch.File("missing");
    const std::string path = folder + "/Ferrowrite.ini";
    TimerProbe probe;
    CSpiApp app(false, path.c_str());
    // Without this mark the quit would not try to save at all.
    app.SetCatalogueModified();
    ShownWindow box;
    ShownWindow question;
    bool stayed = false;
    probe.Schedule(app,
                   [&]
                   {
                       probe.Schedule(app,
                                      [&]
                                      {
                                          CloseModal(app, box);
                                          // The question is scheduled from within the File-Error
                                          // box's close, since it appears only once that box is
                                          // gone.
                                          probe.Schedule(app, [&] { CloseModal(app, question); });
                                      });
                       // Quit is sent directly as the toolkit's quit command; StandardErrorOf
                       // captures the error line the failed save prints.
                       StandardErrorOf([&] { app.handle(nullptr, FXSEL(SEL_COMMAND, FXApp::ID_QUIT), nullptr); });
                       probe.Schedule(app,
                                      [&]
                                      {
                                          // Checked one step after the first quit has returned:
                                          // the main window must still be shown.
                                          stayed = app.GetMainWindow() != nullptr && app.GetMainWindow()->shown();
                                          // With the folder in place, the second quit can save and
                                          // end the run.
                                          std::filesystem::create_directory(folder);
                                          app.handle(nullptr, FXSEL(SEL_COMMAND, FXApp::ID_QUIT), nullptr);
                                      });
                   });
    EventLoopDeadline deadline(app, "the second quit");
    Arguments arguments{"ferrowrite"};
    app.Init(arguments.Count(), arguments.Vector());
    EXPECT_EQ(box.title, "File-Error");
    EXPECT_EQ(question.title, "EEProm warning");
    EXPECT_TRUE(stayed) << "the window is still there after the failed save";
    EXPECT_TRUE(std::filesystem::exists(path)) << "the second quit saved the catalogue";
    EXPECT_EQ(app.GetExitCode(), 0);
}

TEST(SpiAppAboutTest, TextListsTheComponentsWithTheLinkedToolkitVersion)
{
    UseTemporaryHome();
    CSpiApp app(false);
    const std::string text = app.GetAboutText();
    // The version comes from the toolkit's fxversion array, the version of the library actually
    // linked, not of the headers.
    const std::string fox = "FOX Toolkit, Version " + std::to_string(FX::fxversion[0]) + "." +
                            std::to_string(FX::fxversion[1]) + "." + std::to_string(FX::fxversion[2]) + "\n";
    // rfind from position 0 returns 0 only when the text starts with this string, leading newline
    // included.
    EXPECT_EQ(text.rfind("\nFerrowrite, Version 1.1.21\n", 0), 0u) << text;
    EXPECT_NE(text.find("\n\nFerrowrite uses following components: \n\nOrvanta Tarnwell, Version 1.0.15\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n\nOrvanta Nexbrid API, Version 1.10.0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n\n" + fox), std::string::npos) << text;
    // The text ends without a trailing newline.
    EXPECT_NE(text.back(), '\n');
}

TEST(HtmlHelpTest, TheHelpFileLivesInTheProgramDirectory)
{
    // The program directory's path already ends with its separator, since the file name is
    // appended directly.
    EXPECT_EQ(CHtmlHelp("Ferrowrite.chm").GetPath(), GetProgramDirectory() + "Ferrowrite.chm");
}

TEST(CharsetConverterTest, ConvertsBetweenUtf8AndLatin1)
{
    const struct
    {
        bool toLatin1;
        const char* in;
        bool ok;
        const char* out;
    } cases[] = {
        {true, "M\xC3\xBCll.hex", true, "M\xFCll.hex"},
        {false, "M\xFCll.hex", true, "M\xC3\xBCll.hex"},
        {true, "price \xE2\x82\xAC 5", false, "price "},
        {true, "", true, ""},
        {false, "", true, ""},
    };
    for (const auto& c : cases)
    {
        // Starting from old shows that out is always replaced, even for empty input.
        std::string out = "old";
        CCharsetConverter& converter = CCharsetConverter::Instance();
        EXPECT_EQ(c.toLatin1 ? converter.ToLatin1(c.in, out) : converter.ToUtf8(c.in, out), c.ok) << c.in;
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(CharsetConverterTest, ShownNamesKeepValidUtf8AndConvertTheRest)
{
    CCharsetConverter& converter = CCharsetConverter::Instance();
    // Valid UTF-8 is shown unchanged; the literal is split because f is a hex digit and would
    // otherwise join the preceding escape.
    EXPECT_EQ(converter.ShownName("Pr\xC3\xBC"
                                  "fung\xE2\x82\xAC.hex"),
              "Pr\xC3\xBC"
              "fung\xE2\x82\xAC.hex");
    // Bytes that are not valid UTF-8 are taken as Latin-1 and converted.
    EXPECT_EQ(converter.ShownName("M\xFCll.hex"), "M\xC3\xBCll.hex");
    // A null name gives an empty string rather than failing.
    EXPECT_EQ(converter.ShownName(nullptr), "");
}

using WindowWithoutApplicationTest = ToolkitTest<>;

// Every window reaches the settings and the catalogue the same way: in any other
// application than Ferrowrite's, building it fails at once and says why.
TEST_F(WindowWithoutApplicationTest, EveryWindowRefusesAForeignApplication)
{
    // The hex file window needs a multiple-document client as its parent.
    auto* client = new FX::FXMDIClient(window);
    const std::pair<const char*, std::function<void()>> windows[] = {
        {"digital I/O", [&] { CDigitalWindow dialog(window); }},
        {"device list", [&] { CEEPromWindow dialog(window); }},
        {"options", [&] { COptionWindow dialog(window); }},
        {"programmer", [&] { CProgrammerWindow dialog(window, nullptr, PROGRAMMER_MODE_CLEAR); }},
        {"settings panel", [&] { new CProgrammerInfo(window, PROGRAMMER_MODE_CLEAR); }},
        {"hex file", [&] { new CHexfileWindow(nullptr, client, nullptr, nullptr); }},
    };
    // Each window is built under the test's plain toolkit application and must throw from
    // construction.
    for (const auto& [name, build] : windows)
        EXPECT_THROW(build(), std::logic_error) << name;
}

} // namespace
