// An image that is in no file (read, optimised or edited) is marked in its window's title,
// and every way out of its window or the program asks first: Save (the save dialog),
// Discard or Cancel. Driven by real X input on a display of the test's own, in English
// and German, by the pointer and by the keys.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <libintl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "CDlgEditByte.h"
#include "CHexfile.h"
#include "CHexfileWindow.h"
#include "CMainFrame.h"
#include "CSpiApp.h"
#include "EventLoopDeadline.h"
#include "FXTextFieldWB.h"
#include "ModalResponder.h"
#include "PrivateDisplay.h"
#include "ScopedVariable.h"
#include "SpiAppTestSupport.h"

using namespace FX;

namespace
{

enum class Way
{
    CloseBox,        // the close box in the hex window's title bar
    WindowClose,     // Window > Close
    MaximisedClose,  // the close box in the menu bar of a maximised hex window
    FileQuit,        // File > Quit
    ControlQ,        // Ctrl-Q
    MainWindowClose, // the window manager's close of the main window
};

enum class Answer
{
    Save,
    Discard,
    Cancel,
    CloseTheBox, // the window manager's close of the question: as Cancel
};

struct OutCase
{
    Way way;
    Answer answer;
    bool german;
    bool keys; // answered by the buttons' mnemonics, else by the pointer
};

std::ostream& operator<<(std::ostream& out, const OutCase& c)
{
    const char* ways[] = {"CloseBox", "WindowClose", "MaximisedClose", "FileQuit", "ControlQ", "MainWindowClose"};
    const char* answers[] = {"Save", "Discard", "Cancel", "CloseTheBox"};
    return out << ways[static_cast<int>(c.way)] << answers[static_cast<int>(c.answer)] << (c.german ? "De" : "En")
               << (c.keys ? "Keys" : "Pointer");
}

bool Quits(Way way)
{
    return way == Way::FileQuit || way == Way::ControlQ || way == Way::MainWindowClose;
}

// Chooses the entry of the menu bar's menu as a user does with the pointer: a click on
// the title posts the menu; the entry takes the pointer, then its click.
void ChooseWithPointer(FXApp& app, CMainFrame& main, const char* menu, const char* entry)
{
    // The toolkit keeps the texts without their '&'.
    const auto shown = [](const char* text) { return FXString(gettext(text)).section('\t', 0).substitute("&", ""); };
    FXMenuTitle* title =
        FindWidget<FXMenuTitle>(&main, [&](FXMenuTitle* found) { return found->getText() == shown(menu); });
    ASSERT_NE(nullptr, title) << menu;
    ASSERT_EQ(0, ClickWithPointer(app, *title));
    ASSERT_TRUE(RunEventsUntil(app, [&] { return title->getMenu()->shown(); })) << "the menu posted: " << menu;
    FXMenuCommand* command = FindWidget<FXMenuCommand>(title->getMenu(), [&](FXMenuCommand* found)
                                                       { return found->getText() == shown(entry); });
    ASSERT_NE(nullptr, command) << entry;
    const std::string id = std::to_string(command->id());
    ASSERT_EQ(0, RunXdotool(app, {"mousemove", "--window", id, "4", "4", "mousemove", "--window", id, "8", "6"}));
    ASSERT_TRUE(RunEventsUntil(app, [&] { return command->isActive(); })) << "the entry under the pointer: " << entry;
    ASSERT_EQ(0, RunXdotool(app, {"click", "1"}));
}

// Keys pressed while window has the keyboard focus; xdotool's exit status.
int Keys(FXApp& app, const FXWindow& window, const std::vector<std::string>& keys)
{
    std::vector<std::string> arguments{"windowfocus", "--sync", std::to_string(window.id()), "key", "--delay", "50"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    return RunXdotool(app, arguments);
}

const char kImage[] = ":0400000001020304F2\n:00000001FF\n";

// The question's buttons in English and German, and their mnemonics.
const char* const kButtons[2][3] = {{"Save", "Discard", "Cancel"}, {"Speichern", "Verwerfen", "Abbrechen"}};
const char* const kMnemonics[2][3] = {{"s", "d", "c"}, {"s", "v", "a"}};

class UnsavedImageTest : public ::testing::TestWithParam<OutCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(display.IsRunning()) << "no Xvfb of the test's own"; }

    // Runs the program in the language with step in its event loop. Whether the loop went
    // on after step: a second step ends it, unless step's quit did.
    bool RunProgram(bool german, const std::function<void(CSpiApp&, CMainFrame&)>& step)
    {
        const ScopedVariable language("LANGUAGE", nullptr);
        const ScopedVariable all("LC_ALL", nullptr);
        const ScopedVariable messages("LC_MESSAGES", nullptr);
        const ScopedVariable lang("LANG", nullptr);
        WriteSettings(german ? "locale=de\n" : "locale=en\n");
        TimerProbe probe;
        CSpiApp app(false);
        EventLoopDeadline deadline(app, "the test's steps in the main window");
        bool wentOn = false;
        probe.Schedule(app,
                       [&]
                       {
                           step(app, dynamic_cast<CMainFrame&>(*app.GetMainWindow()));
                           probe.Schedule(app,
                                          [&]
                                          {
                                              wentOn = true;
                                              app.exit(0);
                                          });
                       });
        Arguments arguments{"ferrowrite"};
        app.Init(arguments.Count(), arguments.Vector());
        EXPECT_EQ(0, app.GetExitCode());
        return wentOn;
    }

    // Opens the image and edits a byte of it through the edit dialog.
    static CHexfileWindow* EditedWindow(CSpiApp& app, CMainFrame& main, const std::string& path)
    {
        if (!main.LoadHexfile(path.c_str(), 0))
            return nullptr;
        auto* window = dynamic_cast<CHexfileWindow*>(main.GetMDIClient()->getActiveChild());
        EXPECT_FALSE(window->IsUnsaved()) << "as loaded";
        app.GetSettings().SetNumber(Setting::LastEditOffset, 2);
        ModalResponder responder(&app);
        responder.Expect(
            [](FXTopWindow& dialog)
            {
                dynamic_cast<CDlgEditByte&>(dialog).GetHexField()->setText("0x5A", TRUE);
                dialog.handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
            });
        window->handle(nullptr, FXSEL(SEL_COMMAND, CHexfileWindow::ID_EDIT_BYTE), nullptr);
        EXPECT_EQ(0x5A, window->GetHexfile()->GetByte(2));
        return window;
    }

    // Sends the way out as a user does.
    static void GoOut(FXApp& app, CMainFrame& main, CHexfileWindow& window, Way way)
    {
        switch (way)
        {
        case Way::CloseBox:
            ASSERT_EQ(0, ClickWithPointer(app, *FindWidget<FXMDIDeleteButton>(&window)));
            break;
        case Way::WindowClose:
            ChooseWithPointer(app, main, "&Window", "&Close");
            break;
        case Way::MaximisedClose:
        {
            window.maximize(TRUE);
            ASSERT_EQ(0, ClickWithPointer(app, *FindWidget<FXMDIDeleteButton>(FindWidget<FXMenuBar>(&main))));
            break;
        }
        case Way::FileQuit:
            ChooseWithPointer(app, main, "&File", "&Quit\tCtl-Q\tQuit application.");
            break;
        case Way::ControlQ:
            ASSERT_EQ(0, Keys(app, main, {"ctrl+q"}));
            break;
        case Way::MainWindowClose:
            ASSERT_EQ(0, SendWindowManagerClose(app, main));
            break;
        }
    }

    // The program with an edited image ends by a signal, in the window or in the question
    // that Ctrl-Q asks.
    void EndBySignal(bool inTheQuestion);

    PrivateDisplay display;
    ScratchDirectory scratch;
};

TEST_P(UnsavedImageTest, EveryWayOutAsksAndDoesAsAnswered)
{
    const OutCase c = GetParam();
    const std::string path = scratch.Write("image.hex", kImage);
    const std::string saved = scratch.File("saved.hex");
    bool windowStays = false;
    std::string titleAfter;
    std::vector<ShownWindow> shown;
    const bool wentOn = RunProgram(
        c.german,
        [&](CSpiApp& app, CMainFrame& main)
        {
            CHexfileWindow* window = EditedWindow(app, main, path);
            ASSERT_NE(nullptr, window);
            EXPECT_EQ(std::string("*") + path, window->getTitle().text());
            ModalResponder responder(&app);
            responder.Expect(
                [&](FXTopWindow& box)
                {
                    if (c.way == Way::CloseBox && c.answer != Answer::CloseTheBox)
                        SaveScreenshot(app, std::string("UnsavedQuestion") + (c.german ? "De" : "En"));
                    if (c.answer == Answer::CloseTheBox)
                    {
                        EXPECT_EQ(0, SendWindowManagerClose(app, box));
                        return;
                    }
                    const auto answer = static_cast<size_t>(c.answer);
                    const int language = c.german ? 1 : 0;
                    if (c.keys)
                    {
                        EXPECT_EQ(0, Keys(app, box, {std::string("alt+") + kMnemonics[language][answer]}));
                        return;
                    }
                    FXButton* button = FindButton(&box, kButtons[language][answer]);
                    ASSERT_NE(nullptr, button) << kButtons[language][answer];
                    EXPECT_EQ(0, ClickWithPointer(app, *button));
                });
            if (c.answer == Answer::Save)
                responder.Expect(
                    [&](FXTopWindow& dialog)
                    {
                        auto& files = dynamic_cast<FXFileDialog&>(dialog);
                        files.setFilename(saved.c_str());
                        files.setCurrentPattern(0);
                        dialog.handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
                    });
            GoOut(app, main, *window, c.way);
            // Each answer's effect has come through the X server when nothing is modal
            // and the window is gone, or stays marked after a Cancel.
            const bool closes = c.answer == Answer::Save || c.answer == Answer::Discard;
            ASSERT_TRUE(RunEventsUntil(app,
                                       [&]
                                       {
                                           const bool open = window == main.GetMDIClient()->getActiveChild();
                                           return responder.Shown().size() == (c.answer == Answer::Save ? 2u : 1u) &&
                                                  app.getModalWindow() == nullptr &&
                                                  (open != (closes && !Quits(c.way)));
                                       }))
                << "the answer's effect";
            shown = responder.Shown();
            windowStays = window == main.GetMDIClient()->getActiveChild();
            if (windowStays)
                titleAfter = window->getTitle().text();
        });

    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(c.german ? "Nicht gespeicherte Daten" : "Unsaved data", shown[0].title);
    for (const char* button : kButtons[c.german ? 1 : 0])
        EXPECT_TRUE(HasLabel(shown[0], button)) << button;
    EXPECT_TRUE(HasLabel(
        shown[0],
        c.german ? "Die Hexdaten <" + path + "> wurden nicht gespeichert.\nVor dem Schließen des Fensters speichern?"
                 : "The hex data <" + path + "> have not been saved.\nSave them before the window closes?"));
    const bool cancelled = c.answer == Answer::Cancel || c.answer == Answer::CloseTheBox;
    // A quit that was answered ends the program; a close leaves it running.
    EXPECT_EQ(cancelled || !Quits(c.way), wentOn);
    EXPECT_EQ(cancelled || Quits(c.way), windowStays);
    if (cancelled)
    {
        EXPECT_EQ("*" + path, titleAfter) << "still marked";
    }
    EXPECT_EQ(c.answer == Answer::Save, ::access(saved.c_str(), F_OK) == 0);
    if (c.answer == Answer::Save)
    {
        CHexfile back;
        ASSERT_EQ(0, back.Load(saved.c_str(), CHexfile::formatIntel));
        EXPECT_EQ(0x5A, back.GetByte(2));
    }
}

// A signal ends the program as it did before: nothing is asked, also when the question is
// up, and the image is not saved. The signal's handler sends the main window its command.
// Each run on a display of its own: the display ends with the program.
void UnsavedImageTest::EndBySignal(bool inTheQuestion)
{
    const std::string path = scratch.Write("image.hex", kImage);
    std::vector<ShownWindow> shown;
    const bool wentOn =
        RunProgram(false,
                   [&](CSpiApp& app, CMainFrame& main)
                   {
                       ASSERT_NE(nullptr, EditedWindow(app, main, path));
                       const auto signal = [&main]
                       { main.handle(nullptr, FXSEL(SEL_COMMAND, CMainFrame::ID_TERMINATE), nullptr); };
                       ModalResponder responder(&app);
                       if (!inTheQuestion)
                       {
                           signal();
                           return;
                       }
                       responder.Expect([&](FXTopWindow&) { signal(); });
                       ASSERT_EQ(0, Keys(app, main, {"ctrl+q"}));
                       ASSERT_TRUE(RunEventsUntil(
                           app, [&] { return !responder.Shown().empty() && app.getModalWindow() == nullptr; }))
                           << "the question, ended by the signal";
                       shown = responder.Shown();
                   });
    EXPECT_FALSE(wentOn);
    EXPECT_EQ(inTheQuestion ? 1u : 0u, shown.size()) << "no question after the signal";
    EXPECT_EQ(kImage, ReadFile(path)) << "the file stays as it was";
}

TEST_F(UnsavedImageTest, ASignalEndsTheProgramWithoutAsking)
{
    EndBySignal(false);
}

TEST_F(UnsavedImageTest, ASignalInTheQuestionEndsTheProgramWithoutAskingMore)
{
    EndBySignal(true);
}

std::vector<OutCase> Cases()
{
    std::vector<OutCase> cases;
    for (Way way :
         {Way::CloseBox, Way::WindowClose, Way::MaximisedClose, Way::FileQuit, Way::ControlQ, Way::MainWindowClose})
        for (Answer answer : {Answer::Save, Answer::Discard, Answer::Cancel})
        {
            // Each way and each answer in both languages; each answer by keys and by the
            // pointer in both.
            const int w = static_cast<int>(way);
            const int a = static_cast<int>(answer);
            cases.push_back({way, answer, (w + a) % 2 == 1, (w / 3 + a) % 2 == 0});
        }
    cases.push_back({Way::ControlQ, Answer::CloseTheBox, false, false});
    cases.push_back({Way::CloseBox, Answer::CloseTheBox, true, false});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(WaysOut, UnsavedImageTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<OutCase>& info)
                         {
                             std::ostringstream name;
                             name << info.param;
                             return name.str();
                         });

} // namespace
