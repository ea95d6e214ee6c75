// Every window, dialog and menu in both languages: no two items of one window or
// menu share a mnemonic, since the toolkit keeps only the one registered last.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CCalibrationDialog.h"
#include "CDigitalWindow.h"
#include "CDlgEditByte.h"
#include "CDlgOptimizeHexfile.h"
#include "CEEPromWindow.h"
#include "CHexfile.h"
#include "CMainFrame.h"
#include "COptionWindow.h"
#include "CProgrammerWindow.h"
#include "CProgressDialogEx.h"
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
// Menu entries are captions, not labels, so their mnemonic needs a second accessor. Naming the
// member through this type still gives a pointer to a member of FXMenuCaption, which then applies
// to any caption.
struct CaptionAccess : FXMenuCaption
{
    using FXMenuCaption::hotkey;
};

// The window (or menu pane) whose accelerator table takes the mnemonic.
using Owners = std::map<FXWindow*, std::map<char, std::vector<std::string>>>;

// Walks the widget tree depth first. It files the text of each label or caption that has a
// mnemonic under its shell and the lowercased mnemonic character. Popup menus are not children of
// their title or button, so they are followed explicitly.
void Collect(FXWindow* parent, Owners& owners)
{
    for (FXWindow* child = parent->getFirst(); child != nullptr; child = child->getNext())
    {
        // A key of 0 means no mnemonic, so widgets that are neither labels nor captions are
        // skipped at the check below.
        FXHotKey key = 0;
        FXString text;
        if (auto* label = dynamic_cast<FXLabel*>(child))
        {
            // `&LabelAccess::hotkey` has the type `FXHotKey FXLabel::*`, so it applies directly to
            // the FXLabel found by the cast.
            key = label->*(&LabelAccess::hotkey);
            text = label->getText();
        }
        else if (auto* caption = dynamic_cast<FXMenuCaption*>(child))
        {
            key = caption->*(&CaptionAccess::hotkey);
            text = caption->getText();
        }
        // The low 16 bits hold the key code and the high bits the modifier. Lowercasing makes 'S'
        // and 's' one entry. Grouping by shell keeps a menu pane's items apart from those of the
        // window that owns it.
        if (key != 0)
            owners[child->getShell()][static_cast<char>(std::tolower(static_cast<int>(key & 0xFFFF)))].push_back(
                text.text());
        // The menus of the menu bar and of the child windows' menu button.
        if (auto* title = dynamic_cast<FXMenuTitle*>(child); title && title->getMenu())
            Collect(title->getMenu(), owners);
        // The child windows' menu button carries its own popup, reached only this way.
        if (auto* button = dynamic_cast<FXMenuButton*>(child); button && button->getMenu())
            Collect(button->getMenu(), owners);
        // Recurses into every child, including the titles and buttons just handled, since they may
        // have children of their own.
        Collect(child, owners);
    }
}

// "window: first / second" for each mnemonic shared within one window.
std::set<std::string> Clashes(FXTopWindow* top, const std::string& name)
{
    // Each shell's table is checked on its own; the same mnemonic in two panes is no clash.
    Owners owners;
    Collect(top, owners);
    std::set<std::string> clashes;
    for (const auto& [shell, keys] : owners)
        for (const auto& [key, texts] : keys)
            if (texts.size() > 1)
            {
                std::string clash = name + ":";
                for (const std::string& text : texts)
                    clash += " " + text + " /";
                // Each text is followed by " /", so the last two characters are dropped. For
                // example, "main window: Hex data / Help /" becomes "main window: Hex data /
                // Help".
                clashes.insert(clash.substr(0, clash.size() - 2));
            }
    return clashes;
}

// Runs the program in the language and hands every window, dialog and menu to
// visit, created and laid out as the user would see it, with a name for reports.
void ForEachWindow(const std::string& language, const std::function<void(FXTopWindow*, const std::string&)>& visit)
{
    // Clearing these variables leaves the settings file as the only thing that chooses the
    // language.
    const ScopedVariable languageVariable("LANGUAGE", nullptr);
    const ScopedVariable all("LC_ALL", nullptr);
    const ScopedVariable messages("LC_MESSAGES", nullptr);
    const ScopedVariable lang("LANG", nullptr);
    UseTemporaryHome();
    // English needs no locale line; any other language is written as e.g. "locale=de".
    WriteSettings(language == "en" ? "" : "locale=" + language + "\n");
    TimerProbe probe;
    CSpiApp app(false);
    EventLoopDeadline deadline(app, "the end of the run");
    // The window is created and shown, then events are pumped for a fixed 100 ms so that it is
    // mapped and laid out before visit measures it. The predicate never holds, so the full time
    // always passes.
    const auto show = [&](FXTopWindow* window, const std::string& name)
    {
        window->create();
        window->show(PLACEMENT_SCREEN);
        RunEventsUntil(
            app, [] { return false; }, std::chrono::milliseconds(100));
        visit(window, name);
        // Each window is hidden before the next one is shown. The dialogs are locals and are
        // destroyed at the end of the probe's step.
        window->hide();
    };
    probe.Schedule(app,
                   [&]
                   {
                       auto* frame = dynamic_cast<CMainFrame*>(app.GetMainWindow());
                       ASSERT_NE(frame, nullptr);
                       show(frame, "main window");
                       CHexfile image;
                       const uint8_t bytes[] = {1, 2, 3, 4};
                       image.AddBlock(0, bytes, sizeof bytes);
                       for (ProgrammerMode mode : {PROGRAMMER_MODE_READ, PROGRAMMER_MODE_WRITE, PROGRAMMER_MODE_CLEAR,
                                                   PROGRAMMER_MODE_VERIFY})
                       {
                           // The clear mode is built without an image; the other modes get the
                           // four-byte one.
                           CProgrammerWindow programmer(frame, mode == PROGRAMMER_MODE_CLEAR ? nullptr : &image, mode);
                           show(&programmer, "programmer dialog " + std::to_string(mode));
                       }
                       CDigitalWindow digital(frame);
                       show(&digital, "digital I/O");
                       COptionWindow options(frame);
                       show(&options, "options");
                       CEEPromWindow editor(frame);
                       show(&editor, "device definitions");
                       CDlgOptimizeHexfile optimize(frame, 0xFF);
                       show(&optimize, "optimise");
                       CDlgEditByte edit(frame, image, 0, FXString::null, 0, 0);
                       show(&edit, "edit byte");
                       CCalibrationDialog calibration(frame, 0, CalibrationPoints{});
                       show(&calibration, "calibration");
                       CProgressDialogEx progress(frame, PROGRAMMER_MODE_WRITE);
                       show(&progress, "progress");
                       // Ends the event loop that Init runs, so ForEachWindow returns after the
                       // last window.
                       app.exit(0);
                   });
    Arguments arguments{"ferrowrite"};
    // Init runs the event loop, in which the scheduled probe makes all the visits.
    app.Init(arguments.Count(), arguments.Vector());
}

// The parameter is the language code handed to ForEachWindow.
class WindowTextsTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(WindowTextsTest, NoTwoItemsOfAWindowShareAMnemonic)
{
    const std::string language = GetParam();
    std::set<std::string> clashes;
    // Merging gathers the clashes of every window into one set.
    ForEachWindow(language,
                  [&](FXTopWindow* window, const std::string& name) { clashes.merge(Clashes(window, name)); });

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
    // The sets must be equal, so both a new clash and the loss of an allowed one fail the test.
    EXPECT_EQ(clashes, allowed);
}

// Shown, and so are all its parents up to the window.
bool Visible(FXWindow* widget, FXWindow* window)
{
    // The walk stops at window without checking it. It returns true when widget is window itself
    // or when the parent chain ends.
    for (; widget != nullptr && widget != window; widget = widget->getParent())
        if (!widget->shown())
            return false;
    return true;
}

// The field of a list box shows the current item: it must hold the longest one.
struct ListBoxAccess : FXListBox
{
    using FXListBox::field;
};

// For each visible list box, every item is made current in turn. The field's wanted width is
// compared with the width it was given, and the original item is restored. Passing FALSE sends no
// notification to the list's target.
TEST_P(WindowTextsTest, ListsAndLabelsShowTheirLongestText)
{
    std::vector<std::string> cut;
    ForEachWindow(GetParam(),
                  [&](FXTopWindow* window, const std::string& name)
                  {
                      for (FXListBox* list : FindWidgets<FXListBox>(window))
                      {
                          if (!Visible(list, window))
                              continue;
                          FXButton* field = list->*(&ListBoxAccess::field);
                          const FXint current = list->getCurrentItem();
                          for (FXint i = 0; i < list->getNumItems(); ++i)
                          {
                              list->setCurrentItem(i, FALSE);
                              // The field's width is not recomputed here; only its default width
                              // follows the current text.
                              if (field->getDefaultWidth() > field->getWidth())
                                  cut.push_back(name + ": " + list->getItemText(i).text());
                          }
                          list->setCurrentItem(current, FALSE);
                      }
                      // A list box's field is a button, hence a label. It is skipped here because
                      // it was already checked for every item above.
                      for (FXLabel* label : FindWidgets<FXLabel>(window))
                          if (Visible(label, window) && !label->getText().empty() &&
                              dynamic_cast<FXListBox*>(label->getParent()) == nullptr &&
                              label->getDefaultWidth() > label->getWidth())
                              cut.push_back(name + ": " + label->getText().text());
                  });
    EXPECT_THAT(cut, ::testing::IsEmpty());
}

// Each parameter string becomes the test's name suffix, e.g. "en".
INSTANTIATE_TEST_SUITE_P(Languages, WindowTextsTest, ::testing::Values("en", "de"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });
} // namespace
