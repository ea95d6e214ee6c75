// Every window, dialog and menu in both languages: no two items of one window or
// menu share a mnemonic, since the toolkit keeps only the one registered last.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CDigitalWindow.h"
#include "CDlgEditByte.h"
#include "CDlgOptimizeHexfile.h"
#include "CEEPromWindow.h"
#include "CHexfile.h"
#include "CMainFrame.h"
#include "COptionWindow.h"
#include "CProgrammerWindow.h"
#include "CSpiApp.h"
#include "EventLoopDeadline.h"
#include "ModalTestSupport.h"
#include "ScopedVariable.h"
#include "SpiAppTestSupport.h"
#include "WidgetTestSupport.h"

using namespace FX;

namespace
{
// The toolkit keeps a widget's mnemonic to itself.
struct LabelAccess : FXLabel
{
    using FXLabel::hotkey;
};
// Lifts FXMenuCaption's protected hotkey into reach in the same way as LabelAccess, so menu
// commands and other captions can be read too.
struct CaptionAccess : FXMenuCaption
{
    using FXMenuCaption::hotkey;
};

// The window (or menu pane) whose accelerator table takes the mnemonic.
using Owners = std::map<FXWindow*, std::map<char, std::vector<std::string>>>;

void Collect(FXWindow* parent, Owners& owners)
{
    for (FXWindow* child = parent->getFirst(); child != nullptr; child = child->getNext())
    {
        FXHotKey key = 0;
        FXString text;
        if (auto* label = dynamic_cast<FXLabel*>(child))
        {
            // &LabelAccess::hotkey has type FXHotKey FXLabel::* because hotkey is declared in
            // FXLabel, so this pointer-to-member reads the field from any label, not only from a
            // LabelAccess.
            key = label->*(&LabelAccess::hotkey);
            text = label->getText();
        }
        else if (auto* caption = dynamic_cast<FXMenuCaption*>(child))
        {
            key = caption->*(&CaptionAccess::hotkey);
            text = caption->getText();
        }
        // Zero means the widget has no mnemonic; only the low 16 bits are kept and lowercased, so
        // 'A' and 'a' under one shell fall into the same bucket.
        if (key != 0)
            owners[child->getShell()][static_cast<char>(std::tolower(static_cast<int>(key & 0xFFFF)))].push_back(
                text.text());
        // A menu title's pane is walked explicitly, and its entries are filed under the pane's own
        // shell rather than the window's.
        if (auto* title = dynamic_cast<FXMenuTitle*>(child); title && title->getMenu())
            Collect(title->getMenu(), owners);
        // Recursing into every child reaches labels nested inside frames and matrices at any
        // depth.
        Collect(child, owners);
    }
}

// "window: first / second" for each mnemonic shared within one window.
std::set<std::string> Clashes(FXTopWindow* top, const std::string& name)
{
    Owners owners;
    Collect(top, owners);
    std::set<std::string> clashes;
    // Only buckets holding two or more texts are reported; the shell is not part of the string, so
    // clashes in different panes of one window read alike.
    for (const auto& [shell, keys] : owners)
        for (const auto& [key, texts] : keys)
            if (texts.size() > 1)
            {
                std::string clash = name + ":";
                for (const std::string& text : texts)
                    clash += " " + text + " /";
                // For texts {"Check baudrate", "Close"} the loop builds "name: Check baudrate /
                // Close /", and dropping the last two characters leaves "name: Check baudrate /
                // Close".
                clashes.insert(clash.substr(0, clash.size() - 2));
            }
    return clashes;
}

class MnemonicTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(MnemonicTest, NoTwoItemsOfAWindowShareOne)
{
    const std::string language = GetParam();
    // The four locale variables are held at nullptr for the test's scope, leaving the settings
    // file written below to choose the language.
    const ScopedVariable languageVariable("LANGUAGE", nullptr);
    const ScopedVariable all("LC_ALL", nullptr);
    const ScopedVariable messages("LC_MESSAGES", nullptr);
    const ScopedVariable lang("LANG", nullptr);
    UseTemporaryHome();
    // English writes empty settings; any other parameter writes a line such as "locale=de".
    WriteSettings(language == "en" ? "" : "locale=" + language + "\n");
    std::set<std::string> clashes;
    TimerProbe probe;
    CSpiApp app(false);
    EventLoopDeadline deadline(app, "the end of the run");
    // The checks run from a timer once app.Init has entered the event loop, since the main window
    // only exists by then.
    probe.Schedule(app,
                   [&]
                   {
                       auto* frame = dynamic_cast<CMainFrame*>(app.GetMainWindow());
                       ASSERT_NE(frame, nullptr);
                       clashes.merge(Clashes(frame, "main window"));
                       CHexfile image;
                       const uint8_t bytes[] = {1, 2, 3, 4};
                       // A four-byte block at address 0 gives the programmer and edit-byte dialogs
                       // an image to build from.
                       image.AddBlock(0, bytes, sizeof bytes);
                       for (int mode = 0; mode < 4; ++mode)
                       {
                           // Modes 0 to 3 each build a dialog; mode 2 gets no image, and the
                           // allowed list shows it alone offering Clear EEPROM.
                           CProgrammerWindow programmer(frame, mode == 2 ? nullptr : &image, mode);
                           clashes.merge(Clashes(&programmer, "programmer dialog " + std::to_string(mode)));
                       }
                       CDigitalWindow digital(frame);
                       clashes.merge(Clashes(&digital, "digital I/O"));
                       COptionWindow options(frame);
                       clashes.merge(Clashes(&options, "options"));
                       CEEPromWindow editor(frame);
                       clashes.merge(Clashes(&editor, "device definitions"));
                       CDlgOptimizeHexfile optimize(frame, 0xFF);
                       clashes.merge(Clashes(&optimize, "optimise"));
                       CDlgEditByte edit(frame, image, 0, FXString::null, 0, 0);
                       clashes.merge(Clashes(&edit, "edit byte"));
                       // Leaving the event loop lets app.Init return so the comparison below runs.
                       app.exit(0);
                   });
    Arguments arguments{"ferrowrite"};
    app.Init(arguments.Count(), arguments.Vector());

    // The English texts are the program's own and carry these clashes themselves;
    // the German ones have none.
    const std::set<std::string> allowed =
        language == "en" ? std::set<std::string>{"main window: Hex data / Help",
                                                 "main window: Digital IO settings  / Device type list",
                                                 "programmer dialog 0: Check baudrate / Close",
                                                 "programmer dialog 1: Check baudrate / Close",
                                                 "programmer dialog 2: Check baudrate / Clear EEPROM / Close",
                                                 "programmer dialog 3: Check baudrate / Close"}
                         : std::set<std::string>{};
    // Comparing whole sets fails both on a new clash and on a listed clash that has been resolved.
    EXPECT_EQ(clashes, allowed);
}

// Each instance is named by its language string, giving tests ending in en and de.
INSTANTIATE_TEST_SUITE_P(Languages, MnemonicTest, ::testing::Values("en", "de"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
} // namespace
