// The menu of the tool bar's grip under the right mouse button is the toolkit's own:
// opened by a real click on a display of the test's own, it speaks the program's language.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CMainFrame.h"
#include "CSpiApp.h"
#include "EventLoopDeadline.h"
#include "ModalTestSupport.h"
#include "PrivateDisplay.h"
#include "ScopedVariable.h"
#include "SpiAppTestSupport.h"

using namespace FX;
using ::testing::ElementsAre;

namespace
{

// Each test gets its own virtual display, so the real click cannot reach another display's
// windows; SetUp fails the test when that display is not running.
class ToolBarMenuTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { ASSERT_TRUE(display.IsRunning()) << "no Xvfb of the test's own"; }

    PrivateDisplay display;
};

TEST_P(ToolBarMenuTest, TheRightButtonsMenuSpeaksTheProgramsLanguage)
{
    const std::string language = GetParam();
    const ScopedVariable languageVariable("LANGUAGE", nullptr);
    const ScopedVariable all("LC_ALL", nullptr);
    const ScopedVariable messages("LC_MESSAGES", nullptr);
    const ScopedVariable lang("LANG", nullptr);
    // With the locale variables cleared, only this registry setting decides the language.
    WriteSettings("locale=" + language + "\n");
    std::vector<std::string> texts;
    TimerProbe probe;
    CSpiApp app(false);
    EventLoopDeadline deadline(app, "the tool bar's menu");
    // The step waits until the modal window is a menu pane, which is the grip's popup.
    Script menu(&app);
    menu.Then(
        "the tool bar's menu", [&] { return dynamic_cast<FXMenuPane*>(app.getModalWindow()) != nullptr; },
        [&]
        {
            auto* pane = dynamic_cast<FXMenuPane*>(app.getModalWindow());
            // Collects the text of every caption entry in the pane, in order.
            for (FXMenuCaption* entry : FindWidgets<FXMenuCaption>(pane))
                texts.emplace_back(entry->getText().text());
            SaveScreenshot(app, "ToolBarMenu-" + language);
            // Closing the pane ends the menu's modal loop, so the probe callback that clicked can
            // go on.
            pane->popdown();
        });
    probe.Schedule(app,
                   [&]
                   {
                       auto& main = dynamic_cast<CMainFrame&>(*app.GetMainWindow());
                       // The menu bar is a tool bar too.
                       FXToolBar* bar = FindWidget<FXToolBar>(&main, [](FXToolBar* found)
                                                              { return dynamic_cast<FXMenuBar*>(found) == nullptr; });
                       ASSERT_NE(nullptr, bar);
                       // Waits for layout, since the grip's height is used to place the click.
                       ASSERT_TRUE(RunEventsUntil(app, [&] { return bar->getWidth() > 1; })) << "laid out";
                       FXToolBarGrip* grip = FindWidget<FXToolBarGrip>(bar);
                       ASSERT_NE(nullptr, grip);
                       // Started before the click, so the step is already waiting when the menu
                       // opens.
                       menu.Start();
                       // Moves the pointer 2 pixels in and halfway down the grip's window, then
                       // clicks button 3, the right button.
                       ASSERT_EQ(0, RunXdotool(app, {"mousemove", "--window", std::to_string(grip->id()), "2",
                                                     std::to_string(grip->getHeight() / 2), "click", "3"}));
                       ASSERT_TRUE(RunEventsUntil(app, [&] { return menu.Done(); })) << "the menu came";
                       app.exit(0);
                   });
    Arguments arguments{"ferrowrite"};
    app.Init(arguments.Count(), arguments.Vector());
    if (language == "de")
        EXPECT_THAT(texts, ElementsAre("Andocken", "Oben", "Unten", "Links", "Rechts", "Schwebend", "Drehen"));
    else
        EXPECT_THAT(texts, ElementsAre("Docking", "Top", "Bottom", "Left", "Right", "Float", "Flip"));
}

INSTANTIATE_TEST_SUITE_P(Languages, ToolBarMenuTest, ::testing::Values("en", "de"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
} // namespace
