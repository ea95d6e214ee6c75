// The window manager's close, sent for real (a WM_DELETE_WINDOW client message on a
// display of the test's own), to the top-level windows of the interactive program: each
// does what its own Close, Cancel or Quit does. The main window's close is tested with
// the real program (CatalogueWindowTest).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "CDigitalWindow.h"
#include "CDlgEditByte.h"
#include "CDlgOptimizeHexfile.h"
#include "CEEPromWindow.h"
#include "CHexfile.h"
#include "CMainFrame.h"
#include "CNexbridInfoBox.h"
#include "COptionWindow.h"
#include "CProgrammerWindow.h"
#include "CSpiApp.h"
#include "EventLoopDeadline.h"
#include "FXMessageBoxEx.h"
#include "ModalResponder.h"
#include "PrivateDisplay.h"
#include "SpiAppTestSupport.h"

using namespace FX;

namespace
{

// The answer that closes a modal window as a window manager does.
ModalResponder::Answer WindowManagerClose(FXApp& app)
{
    return [&app](FXTopWindow& window) { EXPECT_EQ(0, SendWindowManagerClose(app, window)) << "wm_close"; };
}

class WindowManagerCloseTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(display.IsRunning()) << "no Xvfb of the test's own"; }

    // Runs the interactive program with step in its event loop; step ends it.
    static void RunProgram(const std::function<void(CSpiApp&, CMainFrame&)>& step)
    {
        UseTemporaryHome();
        TimerProbe probe;
        CSpiApp app(false);
        EventLoopDeadline deadline(app, "the window test in the main window");
        probe.Schedule(app, [&] { step(app, dynamic_cast<CMainFrame&>(*app.GetMainWindow())); });
        Arguments arguments{"ferrowrite"};
        app.Init(arguments.Count(), arguments.Vector());
        EXPECT_EQ(0, app.GetExitCode());
    }

    PrivateDisplay display;
};

// The floating tool bar has no close of its own: the bar docks at the top of the main
// window, where the user could drag it back, and the program keeps all of it. Left to the
// toolkit, its window went with the bar and its buttons, and the program crashed at exit.
TEST_F(WindowManagerCloseTest, TheFloatingToolBarDocksAgain)
{
    RunProgram(
        [](CSpiApp& app, CMainFrame& main)
        {
            // The menu bar is a tool bar too.
            FXToolBar* bar =
                FindWidget<FXToolBar>(&main, [](FXToolBar* found) { return !dynamic_cast<FXMenuBar*>(found); });
            ASSERT_NE(nullptr, bar);
            bar->undock(main.getX() + 100, main.getY() + 300, true);
            auto* shell = dynamic_cast<FXToolBarShell*>(bar->getParent());
            ASSERT_NE(nullptr, shell) << "floating";
            ASSERT_TRUE(RunEventsUntil(app, [&] { return shell->shown(); })) << "the floating bar shows";
            ASSERT_EQ(0, SendWindowManagerClose(app, *shell));
            ASSERT_TRUE(RunEventsUntil(app, [&] { return !shell->shown(); })) << "the floating window goes";
            EXPECT_NE(nullptr, dynamic_cast<FXDockSite*>(bar->getParent())) << "docked";
            EXPECT_TRUE(bar->shown());
            app.exit(0);
        });
}

// The dialogs and boxes end as their Close or Cancel does: nothing is accepted, and the
// caller goes on. The device-definitions editor's, the device information box's and the
// About box's Close accepts, but their callers do the same whichever way they end.
TEST_F(WindowManagerCloseTest, EachDialogEndsAsItsCloseOrCancelDoes)
{
    RunProgram(
        [](CSpiApp& app, CMainFrame& main)
        {
            CHexfile image;
            image.SetByte(0x20, 0x5A);
            const struct
            {
                const char* title;
                std::function<FXuint()> run;
            } dialogs[] = {
                {"Device type list", [&] { return CEEPromWindow(&main).execute(PLACEMENT_OWNER); }},
                {"Read data from EEPROM",
                 [&] { return CProgrammerWindow(&main, &image, PROGRAMMER_MODE_READ).execute(PLACEMENT_OWNER); }},
                {"Write data to EEPROM",
                 [&] { return CProgrammerWindow(&main, &image, PROGRAMMER_MODE_WRITE).execute(PLACEMENT_OWNER); }},
                {"Program options", [&] { return COptionWindow(&main).execute(PLACEMENT_OWNER); }},
                {"Digital IO settings", [&] { return CDigitalWindow(&main).execute(PLACEMENT_OWNER); }},
                {"Hexfile optimization", [&] { return CDlgOptimizeHexfile(&main, 0x20).execute(PLACEMENT_OWNER); }},
                {"Edit data byte",
                 [&] { return CDlgEditByte(&main, image, 0x20, FXString::null, 0, 0).execute(PLACEMENT_OWNER); }},
                {"Nexbrid device info", [&] { return CNexbridInfoBox(nullptr, &main).execute(PLACEMENT_OWNER); }},
                {"EEProm warning",
                 [&] {
                     return FXMessageBoxEx::question(&main, MBOX_YES_NO, "EEProm warning", "Quit?") == MBOX_CLICKED_YES
                                ? 1u
                                : 0u;
                 }},
            };
            for (const auto& dialog : dialogs)
            {
                ModalResponder responder(&app);
                responder.Expect(WindowManagerClose(app));
                EXPECT_EQ(0u, dialog.run()) << dialog.title;
                ASSERT_EQ(1u, responder.Shown().size()) << dialog.title;
                EXPECT_EQ(dialog.title, responder.Shown()[0].title);
            }
            EXPECT_EQ(0x5A, image.GetByte(0x20)) << "the byte is not edited";
            app.exit(0);
        });
}

} // namespace
