// The interactive main window on a real display, driven by toolkit messages.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fxkeys.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CHexfileWindow.h"
#include "CMainFrame.h"
#include "HexFilePatterns.h"
#include "CProgrammerWindow.h"
#include "CProgressDialogEx.h"
#include "CSpiApp.h"
#include "GatewayTestSupport.h"
#include "SimGateway.h"
#include "SpiAppTestSupport.h"
#include "EventLoopDeadline.h"
#include "ModalResponder.h"
#include "ModalTestSupport.h"
#include "ScopedVariable.h"
#include "StandardError.h"

using namespace FX;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace
{

// Stands in for an image window: answers the commands the main window sends
// to the active child and records them.
class FakeImageWindow : public FXMDIChild
{
    // FOX's metaclass declaration, which lets the message map below dispatch to this class.
    FXDECLARE(FakeImageWindow)

public:
    // Created as a child of the given MDI client, under a fixed title.
    explicit FakeImageWindow(FXMDIClient* client) : FXMDIChild(client, "fake") {}

    // Menu entries and tool bar buttons ask their target through SEL_UPDATE. The reply of
    // ID_ENABLE or ID_DISABLE, chosen by enabled, is what ungrays or grays them.
    long OnUpdate(FXObject* sender, FXSelector, void*)
    {
        // The reply goes back to the widget that asked.
        sender->handle(this, FXSEL(SEL_COMMAND, enabled ? ID_ENABLE : ID_DISABLE), nullptr);
        return 1;
    }
    // Records only the message id, so the test can compare the order of commands that arrived.
    long OnCommand(FXObject*, FXSelector selector, void*)
    {
        commands.push_back(FXSELID(selector));
        return 1;
    }

    // Set to false to gray every entry this window answers for.
    bool enabled = true;
    // Ids of the SEL_COMMAND messages received, oldest first.
    std::vector<FXSelector> commands;

protected:
    // FXIMPLEMENT's factory constructs objects through a default constructor.
    FakeImageWindow() = default;
};

// Each FXMAPFUNCS entry covers every id from its first to its last. The test expects Save As and
// Info to be recorded as well, so those ids must fall inside this range.
FXDEFMAP(FakeImageWindow)
FakeImageWindowMap[] = {
    FXMAPFUNCS(SEL_UPDATE, CHexfileWindow::ID_WRITE_DATA, CHexfileWindow::ID_OPTIMIZE, FakeImageWindow::OnUpdate),
    FXMAPFUNCS(SEL_COMMAND, CHexfileWindow::ID_WRITE_DATA, CHexfileWindow::ID_OPTIMIZE, FakeImageWindow::OnCommand),
};
// Registers the class with FOX under FXMDIChild with the map above.
FXIMPLEMENT(FakeImageWindow, FXMDIChild, FakeImageWindowMap, ARRAYNUMBER(FakeImageWindowMap))

FXMenuBar* FindMenuBar(FXMainWindow* window)
{
    // Looks only at the window's direct children and returns the first menu bar, or null when
    // there is none.
    for (FXWindow* child = window->getFirst(); child != nullptr; child = child->getNext())
        if (auto* bar = dynamic_cast<FXMenuBar*>(child))
            return bar;
    return nullptr;
}

// Titles in the menu bar's child order, which is their order on screen.
std::vector<FXMenuTitle*> MenuTitles(FXMainWindow* window)
{
    std::vector<FXMenuTitle*> titles;
    for (FXWindow* child = FindMenuBar(window)->getFirst(); child != nullptr; child = child->getNext())
        if (auto* title = dynamic_cast<FXMenuTitle*>(child))
            titles.push_back(title);
    return titles;
}

// Menu entries as "menu/label\taccelerator\thelp", the '&' marks taken out.
std::vector<std::string> MenuTexts(FXMainWindow* window)
{
    // Gives one string per separator or command, menu by menu; other kinds of child are skipped.
    // An entry with no label, accelerator or help, such as an unused recent-file slot, gives
    // "File/\t\t".
    std::vector<std::string> texts;
    for (FXMenuTitle* title : MenuTitles(window))
        for (FXWindow* child = title->getMenu()->getFirst(); child != nullptr; child = child->getNext())
        {
            const std::string menu = title->getText().text();
            // The title's text is read per entry, so every line carries the name of its menu.
            if (dynamic_cast<FXMenuSeparator*>(child) != nullptr)
                texts.push_back(menu + "/-");
            else if (auto* entry = dynamic_cast<FXMenuCommand*>(child))
                texts.push_back(menu + "/" + entry->getText().text() + "\t" + entry->getAccelText().text() + "\t" +
                                entry->getHelpText().text());
        }
    return texts;
}

// The entries and buttons of the main window, found by their label.
template <typename Widget>
void CollectWidgets(FXWindow* parent, std::vector<Widget*>& widgets)
{
    // Depth-first search that adds a match before its own descendants and keeps searching below
    // matches too.
    for (FXWindow* child = parent->getFirst(); child != nullptr; child = child->getNext())
    {
        if (auto* widget = dynamic_cast<Widget*>(child))
            widgets.push_back(widget);
        CollectWidgets(child, widgets);
    }
}

// Searches every menu in bar order and returns the first entry whose label is exactly label,
// trailing spaces included. A miss records a failure and returns null.
FXMenuCommand* MenuEntry(FXMainWindow* window, const std::string& label)
{
    for (FXMenuTitle* title : MenuTitles(window))
    {
        std::vector<FXMenuCommand*> entries;
        CollectWidgets(title->getMenu(), entries);
        for (FXMenuCommand* entry : entries)
            if (label == entry->getText().text())
                return entry;
    }
    ADD_FAILURE() << "no menu entry " << label;
    return nullptr;
}

// Collects every tool bar first, then their buttons, so the main window's other buttons are never
// matched.
FXButton* ToolBarButton(FXMainWindow* window, const std::string& label)
{
    std::vector<FXToolBar*> bars;
    CollectWidgets(window, bars);
    std::vector<FXButton*> buttons;
    for (FXToolBar* bar : bars)
        CollectWidgets(bar, buttons);
    for (FXButton* button : buttons)
        if (label == button->getText().text())
            return button;
    ADD_FAILURE() << "no tool bar button " << label;
    return nullptr;
}

// menu indexes the bar's titles: 0 is File, 3 is Window.
std::vector<FXMenuSeparator*> Separators(FXMainWindow* window, int menu)
{
    std::vector<FXMenuSeparator*> separators;
    CollectWidgets(MenuTitles(window)[menu]->getMenu(), separators);
    return separators;
}

// As a click: nothing happens while the entry is gray.
void Choose(FXMenuCommand* entry)
{
    // ID_ACCEL is the message an accelerator sends to the entry, which passes it on to the entry's
    // target.
    entry->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_ACCEL), nullptr);
}

// The key with Ctrl held, through the window's accelerators.
void PressControl(FXMainWindow* window, FXuint key)
{
    // Only the fields the accelerator table reads are set: type, key code and Ctrl.
    FXEvent event;
    event.type = SEL_KEYPRESS;
    event.code = key;
    event.state = CONTROLMASK;
    // Goes straight to the accelerator table, so no focus or real key press is needed.
    window->getAccelTable()->handle(window, FXSEL(SEL_KEYPRESS, 0), &event);
}

// Counts every child of the MDI client, one per open window.
int ChildCount(CMainFrame* frame)
{
    int count = 0;
    for (FXWindow* child = frame->GetMDIClient()->getFirst(); child != nullptr; child = child->getNext())
        ++count;
    return count;
}

// Chooses the file and the pattern in the open dialog and accepts it.
ModalResponder::Answer OpenFile(const std::string& path, int pattern)
{
    // Captures path by value because the responder runs the lambda later, when the dialog shows
    // up.
    return [=](FXTopWindow& window)
    {
        auto& dialog = dynamic_cast<FXFileDialog&>(window);
        // The open dialog must offer exactly the program's own pattern list.
        EXPECT_EQ(dialog.getPatternList(), OpenPatterns().c_str());
        dialog.setFilename(path.c_str());
        dialog.setCurrentPattern(pattern);
        // Accepting as the OK button would; the main window then loads the file under the chosen
        // pattern.
        dialog.handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
    };
}

// An Intel HEX data record with the bytes 1, 2, 3, 4 at address 0, then the end record. Its
// checksum F2 is the two's complement of 04+01+02+03+04 = 0x0E.
const char kIntelFile[] = ":0400000001020304F2\n:00000001FF\n";
// The same four bytes as an S1 record, with checksum EE, the ones' complement of 07+01+02+03+04 =
// 0x11, then an S9 end record.
const char kSRecordFile[] = "S107000001020304EE\nS9030000FC\n";
// kIntelFile with the checksum one too high.
const char kChecksumError[] = ":0400000001020304F3\n:00000001FF\n";
// A line that is no record stands between the data and the end record.
const char kBadLine[] = ":0400000001020304F2\nhello\n:00000001FF\n";
// A line of text stands before the records.
const char kTitleLine[] = "Firmware 1.2 for board X\n:0400000001020304F2\n:00000001FF\n";
// A record of type FE, which is not a standard Intel type, before the data. Its checksum F4 still
// matches the record's bytes.
const char kVendorRecord[] = ":040000FE01020304F4\n:0400000001020304F2\n:00000001FF\n";

// The application with its main window, created but not running: the test
// sends the commands, and modal windows run their own loops.
class MainFrameTest : public ::testing::Test
{
protected:
    // A temporary home and the registry file deleted mean each test starts with default settings
    // and an empty recent list.
    void SetUp() override
    {
        // The registry file is taken from this home, so the unlink below only touches the test's
        // own copy.
        UseTemporaryHome();
        ::unlink(RegistryFile().c_str());
        Start();
    }

    // Builds the application and its main window without entering the event loop, so each test
    // drives it directly.
    void Start()
    {
        app = std::make_unique<CSpiApp>(false);
        // Static so the argument vector outlives this call; FOX keeps the argument references it
        // is given.
        static char name[] = "ferrowrite";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        app->init(argc, argv);
        // The frame becomes a window of the application, so the test keeps only a plain pointer
        // and never deletes it.
        frame = new CMainFrame(app.get());
        // Creates the server-side windows, so widgets can be refreshed and shown.
        app->create();
    }

    // Saves the registry to disk before the application goes, so the new one started next reads
    // the same recent list.
    void Restart()
    {
        app->reg().write();
        // Cleared first, so no pointer into the application being destroyed is left.
        frame = nullptr;
        app.reset();
        Start();
    }

    // Destroying the application also destroys its main window.
    void TearDown() override { app.reset(); }

    // forceRefresh runs every SEL_UPDATE handler, so the state read is the one for the current
    // children and not a stale one.
    bool Enabled(FXWindow* widget)
    {
        app->forceRefresh();
        return widget->isEnabled();
    }

    // Separators are shown or hidden by the same update pass, hence the refresh.
    bool Shown(FXWindow* widget)
    {
        app->forceRefresh();
        return widget->shown();
    }

    // Opens the file through the File menu, answering the boxes that follow with extra.
    bool OpenFromMenu(const std::string& path, int pattern, std::vector<ModalResponder::Answer> extra = {})
    {
        // Reports whether a new window was added, not whether a dialog appeared.
        const int before = ChildCount(frame);
        // The responder answers each modal window in turn: first the open dialog, then the answers
        // in extra.
        ModalResponder responder(app.get());
        responder.Expect(OpenFile(path, pattern));
        for (auto& answer : extra)
            responder.Expect(std::move(answer));
        // Choose returns only after every modal window raised by the command has been answered.
        Choose(MenuEntry(frame, "Open"));
        // Kept for the caller, so the boxes after the open dialog can be checked.
        shown = responder.Shown();
        return ChildCount(frame) > before;
    }

    // Null when no child is active or the active one is not an image window.
    CHexfileWindow* ActiveWindow() const
    {
        return dynamic_cast<CHexfileWindow*>(frame->GetMDIClient()->getActiveChild());
    }

    // Entries are counted from 1. An empty slot gives an empty string.
    std::string RecentFile(int index) { return frame->GetRecentFiles().getFile(index).text(); }

    // Declared before app, so the application is gone before its files are removed.
    ScratchDirectory scratch;
    std::unique_ptr<CSpiApp> app;
    // Owned by app; see Start.
    CMainFrame* frame = nullptr;
    // The windows shown during the last OpenFromMenu, the open dialog first.
    std::vector<ShownWindow> shown;
};

// Answers that press one button of a message box.
const ModalResponder::Answer kYes = ModalResponder::Command(FXMessageBox::ID_CLICKED_YES);
const ModalResponder::Answer kNo = ModalResponder::Command(FXMessageBox::ID_CLICKED_NO);
const ModalResponder::Answer kOk = ModalResponder::Command(FXMessageBox::ID_CLICKED_OK);

// The File menu holds ten recent-file slots and the Window menu four window slots. With no file or
// window they are empty, yet they are present in their place.
TEST_F(MainFrameTest, MenusHoldTheirEntriesInOrder)
{
    EXPECT_EQ(frame->getTitle(), "Ferrowrite");
    // The ten recent-file slots, all empty at the start.
    const std::vector<std::string> recent(10, "File/\t\t");
    std::vector<std::string> expected = {
        "File/Open\tCtl-O\tOpen/load hex data from file.",
        "File/Save As\tCtl-S\tSave hex data as.",
        "File/-",
    };
    expected.insert(expected.end(), recent.begin(), recent.end());
    const std::vector<std::string> rest = {
        "File/Clear Recent Files\t\t",
        "File/-",
        "File/Quit\tCtl-Q\tQuit application.",
        "Hex data/Read data\t\tRead data from memory device.",
        "Hex data/Clear data\t\tClear EEPROM.",
        "Hex data/Write data\t\tWrite data to memory device.",
        "Hex data/Verify data\t\tVerify data with memory device data.",
        "Hex data/Edit byte\t\tEdit single data byte.",
        "Hex data/Optimize\t\tOptimize hexfile",
        "Hex data/Info\t\tSee properties of hex data",
        "Extras/Digital IO settings \t\tSee/change digital IO settings.",
        "Extras/Device type list\t\tSee/change memory device type definitions.",
        "Extras/Options\t\tSee/change program options.",
        "Window/Tile Horizontally\t\t",
        "Window/Tile Vertically\t\t",
        "Window/Cascade\t\t",
        "Window/Close\t\t",
        "Window/-",
        "Window/\t\t",
        "Window/\t\t",
        "Window/\t\t",
        "Window/\t\t",
        "Window/Others...\t\t",
        "Help/About Ferrowrite...\t\t",
        "Help/Help...\t\t",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(MenuTexts(frame), expected);
}

// With no image window, every command that works on an image is grayed in both the menu and the
// tool bar, while the rest stay enabled.
TEST_F(MainFrameTest, ImageCommandsAreGrayWithoutAChildWindow)
{
    for (const char* label : {"Save As", "Write data", "Verify data", "Edit byte", "Optimize", "Info"})
        EXPECT_FALSE(Enabled(MenuEntry(frame, label))) << label;
    for (const char* label : {"Save As", "Write", "Verify", "Optimize", "Info"})
        EXPECT_FALSE(Enabled(ToolBarButton(frame, label))) << label;
    for (const char* label : {"Open", "Read data", "Clear data", "Digital IO settings ", "Device type list", "Options",
                              "Quit", "About Ferrowrite...", "Help..."})
        EXPECT_TRUE(Enabled(MenuEntry(frame, label))) << label;
    for (const char* label : {"Open", "Read", "Clear", "Digital IO", "Device type list", "About", "Help"})
        EXPECT_TRUE(Enabled(ToolBarButton(frame, label))) << label;
    // Ctrl-S without an image window must reach nothing; any dialog would find no responder to
    // answer it.
    PressControl(frame, KEY_s);
    // Every separator of the File menu stays hidden while the recent list is empty.
    for (FXMenuSeparator* separator : Separators(frame, 0))
        EXPECT_FALSE(Shown(separator)) << "recent-files separator with an empty list";
    EXPECT_FALSE(Shown(Separators(frame, 3).at(0))) << "window-list separator without windows";
}

// The main window passes each image command on to the active child, in the order it is chosen, and
// Ctrl-S is one of them.
TEST_F(MainFrameTest, ImageCommandsReachTheActiveChild)
{
    // The MDI client becomes the parent, so the window is freed with the application.
    auto* child = new FakeImageWindow(frame->GetMDIClient());
    child->create();
    // Commands go to the active child, so it must be made active.
    frame->GetMDIClient()->setActiveChild(child);

    for (const char* label : {"Save As", "Write data", "Verify data", "Edit byte", "Optimize", "Info"})
    {
        ASSERT_TRUE(Enabled(MenuEntry(frame, label))) << label;
        Choose(MenuEntry(frame, label));
    }
    // One id per entry chosen, in the same order.
    EXPECT_THAT(child->commands,
                ElementsAre(CHexfileWindow::ID_SAVE_AS, CHexfileWindow::ID_WRITE_DATA, CHexfileWindow::ID_VERIFY_DATA,
                            CHexfileWindow::ID_EDIT_BYTE, CHexfileWindow::ID_OPTIMIZE, CHexfileWindow::ID_INFO));
    // The tool bar grays and ungrays through the same child.
    EXPECT_TRUE(Enabled(ToolBarButton(frame, "Write")));
    // The window-list separator shows once a child window exists.
    EXPECT_TRUE(Shown(Separators(frame, 3).at(0)));
    child->commands.clear();
    // The accelerator reaches the child as Save As.
    PressControl(frame, KEY_s);
    EXPECT_THAT(child->commands, ElementsAre(CHexfileWindow::ID_SAVE_AS));

    // Ctrl-S follows the graying of its entry.
    child->enabled = false;
    // After the refresh, the child's answer has grayed the entry.
    ASSERT_FALSE(Enabled(MenuEntry(frame, "Save As")));
    PressControl(frame, KEY_s);
    // Still only the command recorded before, so the grayed accelerator did nothing.
    EXPECT_EQ(child->commands.size(), 1u);
}

// Patterns 0 to 3 are Automatic, Intel, Motorola and Binary. A file in the other record format is
// refused, while Binary takes either. Afterwards the last directory is kept without the trailing
// slash that scratch.Path() carries.
TEST_F(MainFrameTest, EachPatternSelectsItsFormat)
{
    const std::string intel = scratch.Write("IMAGE.HEX", kIntelFile);
    const std::string srecord = scratch.Write("image.s19", kSRecordFile);
    // Marks a case where the file is refused rather than read in a format.
    constexpr int kRefused = -1; // one Yes/No box for a malformed line, answered No
    const struct
    {
        // A reference is enough because intel and srecord outlive the table.
        const std::string& path;
        int pattern;
        int format; // of the image in the new window
    } cases[] = {
        {intel, 0, CHexfile::formatIntel},     {srecord, 0, CHexfile::formatSRecord},
        {intel, 1, CHexfile::formatIntel},     {srecord, 1, kRefused},
        {srecord, 2, CHexfile::formatSRecord}, {intel, 2, kRefused},
        {intel, 3, CHexfile::formatBinary},    {srecord, 3, CHexfile::formatBinary},
    };
    // The cases share one application, so windows pile up; each case is measured against its own
    // starting count.
    for (const auto& c : cases)
    {
        const int before = ChildCount(frame);
        if (c.format != kRefused)
        {
            // The format is read from the window the open just added.
            ASSERT_TRUE(OpenFromMenu(c.path, c.pattern)) << c.path << " pattern " << c.pattern;
            const CHexfileWindow* window = ActiveWindow();
            EXPECT_EQ(window->GetHexfile()->GetFormat(), c.format) << c.path << " pattern " << c.pattern;
            EXPECT_EQ(window->GetHexfile()->GetFileName(), c.path);
        }
        else
        {
            // No is the answer to the error box that follows the open dialog.
            EXPECT_FALSE(OpenFromMenu(c.path, c.pattern, {kNo})) << c.path << " pattern " << c.pattern;
            // The open dialog and the error box.
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_EQ(shown[1].title, "File-Error");
        }
        // A refused file adds no window.
        EXPECT_EQ(ChildCount(frame), before + (c.format != kRefused ? 1 : 0));
    }
    // The dialog's directory is kept for the next one.
    EXPECT_EQ(std::string(app->GetLastDirectory().text()) + "/", scratch.Path());
}

// "Automatically" looks past comment lines to the records; a file without a data byte is
// refused as an empty one is, and text without a record with a box that says how to read
// it as bytes: with one box and no window, and no question to keep it.
TEST_F(MainFrameTest, AutomaticallyReadsRecordsAfterCommentsAndRefusesFilesWithoutData)
{
    // A comment line stands before the Intel records.
    const std::string commented = scratch.Write("commented.hex", std::string("; made by a tool\n") + kIntelFile);
    ASSERT_TRUE(OpenFromMenu(commented, 0));
    const CHexfile& image = *ActiveWindow()->GetHexfile();
    EXPECT_EQ(image.GetFormat(), CHexfile::formatIntel);
    // Only the four data bytes of kIntelFile were read: 1, 2, 3 and 4.
    ASSERT_EQ(image.GetTotalSize(), 4u);
    for (int address = 0; address < 4; ++address)
        EXPECT_EQ(image.GetByte(address), address + 1);

    // The text after "File <" and the path, when nothing was found to read.
    const std::string noData = ">: could not be opened.\n\n";
    // The text after the path when no line in the file begins with a record.
    const std::string text = "> is text in which no line begins with a record within its first 64 KiB: it is not "
                             "read as an image.\n\nOpened as \"Binary format\", its characters are read as bytes.";
    const struct
    {
        const char* name;
        std::string content;
        std::string label; // after "File <path"; empty: not looked at
    } refused[] = {
        {"empty.hex", "", noData},
        {"end.hex", ":00000001FF\n", noData},
        {"comments.hex", "; nothing here\n;\n", noData},
        {"blank.hex", "\n \n", noData},
        {"end.s19", "S9030000FC\n", noData},
        {"firmware.hex", "# firmware 1.2\n:00000001FF\n", ""},
        {"title.txt", "Firmware 1.2 for board X\n", text},
        {"utf16.hex",
         "\xFF\xFE" + std::string(":\0"
                                  "0\0"
                                  "0\0"
                                  "\n\0",
                                  8),
         text},
    };
    // Each refused file must raise exactly one OK box after the open dialog, with no question
    // about keeping the image and no new window.
    for (const auto& c : refused)
    {
        const int before = ChildCount(frame);
        // Each file gets its own name, so no case reads another's content.
        const std::string path = scratch.Write(c.name, c.content);
        // OK answers the single error box.
        EXPECT_FALSE(OpenFromMenu(path, 0, {kOk})) << c.name;
        ASSERT_EQ(shown.size(), 2u) << c.name;
        EXPECT_EQ(shown[1].title, "File-Error");
        // These errors cannot be ignored, unlike those in IgnorableErrorsAskWhetherToKeepTheImage.
        EXPECT_THAT(shown[1].labels, ::testing::Not(::testing::Contains(::testing::HasSubstr("Ignore error?"))))
            << c.name;
        // An empty label means only the title and the missing question are checked.
        if (!c.label.empty())
        {
            EXPECT_TRUE(HasLabel(shown[1], "File <" + path + c.label)) << c.name;
        }
        // No window was added for the refused file.
        EXPECT_EQ(ChildCount(frame), before) << c.name;
    }
}

// Every pattern filters on "*", so a file with no extension or an uppercase one is listed under
// each of the four.
TEST_F(MainFrameTest, OpenDialogListsEveryFileUnderEveryPattern)
{
    scratch.Write("IMAGE.HEX", kIntelFile);
    scratch.Write("noextension", kIntelFile);
    // The dialog opens in this directory.
    app->SetLastDirectory(scratch.Path().c_str());
    std::vector<std::vector<std::string>> listed;
    ModalResponder responder(app.get());
    responder.Expect(
        [&](FXTopWindow& window)
        {
            std::vector<FXFileList*> lists;
            CollectWidgets(&window, lists);
            ASSERT_EQ(lists.size(), 1u);
            // For each pattern, the list is rescanned, since changing the pattern alone may not
            // refresh it.
            for (int pattern = 0; pattern < 4; ++pattern)
            {
                // Changes only the dialog's pattern; the directory and files stay the same.
                dynamic_cast<FXFileDialog&>(window).setCurrentPattern(pattern);
                lists[0]->scan(true);
                listed.emplace_back();
                for (int i = 0; i < lists[0]->getNumItems(); ++i)
                    if (!lists[0]->isItemDirectory(i))
                        listed.back().push_back(lists[0]->getItemFilename(i).text());
            }
            // Cancelled, so nothing is loaded.
            window.handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
        });
    Choose(MenuEntry(frame, "Open"));
    ASSERT_EQ(responder.Shown().size(), 1u);
    EXPECT_EQ(responder.Shown()[0].title, "Open/load hex data file");
    // One list per pattern.
    ASSERT_EQ(listed.size(), 4u);
    // Only files, in the list's own sort order.
    for (const auto& names : listed)
        EXPECT_THAT(names, ElementsAre("IMAGE.HEX", "noextension"));
}

// Stored sizes out of range are not used: both the open dialog and the Save As dialog still open
// at 500 by 300.
TEST_F(MainFrameTest, FileDialogsKeepTheirSizeWhateverTheStoreHolds)
{
    const std::string path = scratch.Write("image.hex", kIntelFile);
    ASSERT_TRUE(frame->LoadHexfile(path.c_str(), 0));
    for (const FXSelector command : {FXSelector(CMainFrame::ID_OPEN), FXSelector(CHexfileWindow::ID_SAVE_AS)})
    {
        // As a damaged or hand-edited store may hold them.
        app->reg().writeIntEntry("File Dialog", "width", 100000);
        // Written anew before each dialog, since the dialog just closed may have stored its own
        // size.
        app->reg().writeIntEntry("File Dialog", "height", -1);
        FXint width = 0;
        FXint height = 0;
        // The responder only records the size and cancels.
        ModalResponder responder(app.get());
        responder.Expect(
            [&](FXTopWindow& window)
            {
                width = window.getWidth();
                height = window.getHeight();
                window.handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
            });
        // Open is the main window's command; Save As is the image window's, which needs the file
        // loaded above.
        FXObject* target = command == CMainFrame::ID_OPEN ? static_cast<FXObject*>(frame) : ActiveWindow();
        target->handle(nullptr, FXSEL(SEL_COMMAND, command), nullptr);
        // The command is printed, so a failure shows which dialog it was.
        EXPECT_EQ(width, 500) << command;
        EXPECT_EQ(height, 300) << command;
    }
}

// Cancelling the open dialog leaves no window, the directory unchanged and the recent list empty.
TEST_F(MainFrameTest, CancelledOpenLoadsNothingAndKeepsTheDirectory)
{
    app->SetLastDirectory("/tmp");
    ModalResponder responder(app.get());
    // Answers the open dialog with its Cancel command.
    responder.Expect(ModalResponder::Command(FXDialogBox::ID_CANCEL));
    Choose(MenuEntry(frame, "Open"));
    EXPECT_EQ(ChildCount(frame), 0);
    EXPECT_EQ(app->GetLastDirectory(), "/tmp");
    // The recent list is still empty.
    EXPECT_EQ(RecentFile(1), "");
}

// The tool bar opens as the menu does. The newest file heads the recent list. Opening a file again
// keeps it once, at the top. The list survives a restart, and clearing it hides its separators.
TEST_F(MainFrameTest, ToolBarOpensAndTheRecentListReopens)
{
    const std::string path = scratch.Write("image.hex", kIntelFile);
    const std::string other = scratch.Write("other.hex", kIntelFile);
    {
        // Gone before the restart below, which replaces the application it polls.
        ModalResponder responder(app.get());
        responder.Expect(OpenFile(path, 0));
        FXButton* open = ToolBarButton(frame, "Open");
        // Sends the button's own message to its target, as a click would.
        open->getTarget()->handle(open, FXSEL(SEL_COMMAND, open->getSelector()), nullptr);
        ASSERT_EQ(ChildCount(frame), 1);
    }
    // Loaded directly, without a dialog.
    ASSERT_TRUE(frame->LoadHexfile(other.c_str(), 0));

    // The first recent entry is the last file opened.
    FXMenuCommand* first = nullptr;
    // The first recent entry is found by its message, since its label is made from the path.
    std::vector<FXMenuCommand*> entries;
    CollectWidgets(MenuTitles(frame)[0]->getMenu(), entries);
    for (FXMenuCommand* entry : entries)
        if (entry->getSelector() == FXRecentFiles::ID_FILE_1)
            first = entry;
    // The slot is found.
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(Shown(first));
    // The path is matched as part of the label, not the whole of it.
    EXPECT_THAT(first->getText().text(), HasSubstr(other));
    // Reopening a file already open adds a third window rather than reusing one.
    Choose(first);
    // Three windows: the tool bar's, the direct load and the reopened file.
    EXPECT_EQ(ChildCount(frame), 3);

    // Twice the same file: two windows, one entry, at the top.
    ASSERT_TRUE(frame->LoadHexfile(path.c_str(), 0));
    // path moves to the top; other is second; no third entry exists.
    EXPECT_EQ(RecentFile(1), path);
    EXPECT_EQ(RecentFile(2), other);
    // No duplicate entry was added.
    EXPECT_EQ(RecentFile(3), "");
    // With entries in the list, every separator of the File menu shows.
    for (FXMenuSeparator* separator : Separators(frame, 0))
        EXPECT_TRUE(Shown(separator));

    // Writes the registry and starts a new application, which reads it back.
    Restart();
    // The list read back from the store.
    EXPECT_EQ(RecentFile(1), path) << "kept in the registry store";
    // Clearing empties the list and hides its separators.
    Choose(MenuEntry(frame, "Clear Recent Files"));
    EXPECT_EQ(RecentFile(1), "");
    for (FXMenuSeparator* separator : Separators(frame, 0))
        EXPECT_FALSE(Shown(separator));
}

// Each of the four damaged files raises one Yes/No box whose text ends in the question. Yes keeps
// the image in a new window and adds the file to the recent list; No leaves neither.
TEST_F(MainFrameTest, IgnorableErrorsAskWhetherToKeepTheImage)
{
    const struct
    {
        const char* content;
        bool keep;
    } cases[] = {{kChecksumError, true}, {kChecksumError, false}, {kBadLine, true},      {kBadLine, false},
                 {kTitleLine, true},     {kTitleLine, false},     {kVendorRecord, true}, {kVendorRecord, false}};
    // Windows kept by earlier cases stay open, so the expected count grows with each Yes.
    int windows = 0;
    for (const auto& c : cases)
    {
        // Cleared per case, so the first recent entry tells only about this case.
        frame->GetRecentFiles().clear();
        const std::string path = scratch.Write("damaged.hex", c.content);
        ModalResponder responder(app.get());
        // The responder answers the question Yes or No.
        responder.Expect(c.keep ? kYes : kNo);
        // LoadHexfile returns whether the image was kept.
        EXPECT_EQ(frame->LoadHexfile(path.c_str(), 0), c.keep);
        windows += c.keep ? 1 : 0;
        EXPECT_EQ(ChildCount(frame), windows);
        EXPECT_EQ(RecentFile(1), c.keep ? path : "");
        ASSERT_EQ(responder.Shown().size(), 1u);
        EXPECT_EQ(responder.Shown()[0].title, "File-Error");
        // The question follows the error's sentence, trailing space included.
        EXPECT_THAT(responder.Shown()[0].labels, ::testing::Contains(::testing::EndsWith(".\nIgnore error? ")));
    }
}

// A file removed after it was opened fails with an OK box each time it is chosen from the recent
// list, and its entry stays where it was.
TEST_F(MainFrameTest, AFileThatIsGoneStaysInTheRecentListAndFailsAgain)
{
    const std::string kept = scratch.Write("kept.hex", kIntelFile);
    const std::string gone = scratch.Write("gone.hex", kIntelFile);
    ASSERT_TRUE(frame->LoadHexfile(kept.c_str(), 0));
    ASSERT_TRUE(frame->LoadHexfile(gone.c_str(), 0));
    ::unlink(gone.c_str());

    // Twice, to show that a failure leaves the list as it was for the next try.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        ModalResponder responder(app.get());
        responder.Expect(kOk);
        // Sent to the recent-files object itself, as choosing its first entry would do.
        frame->GetRecentFiles().handle(nullptr, FXSEL(SEL_COMMAND, FXRecentFiles::ID_FILE_1), nullptr);
        ASSERT_EQ(responder.Shown().size(), 1u);
        EXPECT_EQ(responder.Shown()[0].title, "File-Error");
        EXPECT_TRUE(HasLabel(responder.Shown()[0], "File <" + gone + "> could not be opened."));
        // The windows loaded earlier are untouched.
        EXPECT_EQ(ChildCount(frame), 2);
        // The gone file keeps first place, ahead of the kept one.
        EXPECT_EQ(RecentFile(1), gone);
        EXPECT_EQ(RecentFile(2), kept);
    }
}

// A pipe and a device are both refused with their own message. From the recent list, the list is
// left as it was; from the open dialog, they never enter it.
TEST_F(MainFrameTest, PipesAndDevicesAreRefusedWithoutBlocking)
{
    const std::string pipe = scratch.File("pipe.hex");
    // A pipe that nothing writes to.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A pipe without a writer would block the open for good; /dev/zero would never end.
    for (const std::string& path : {pipe, std::string("/dev/zero")})
    {
        // The list holds only this path, so entry 1 is it.
        frame->GetRecentFiles().clear();
        // Appended directly, without loading, so the recent list can be tried first.
        frame->GetRecentFiles().appendFile(path.c_str());
        {
            ModalResponder responder(app.get());
            responder.Expect(kOk);
            // The path is opened through the recent list.
            frame->GetRecentFiles().handle(nullptr, FXSEL(SEL_COMMAND, FXRecentFiles::ID_FILE_1), nullptr);
            ASSERT_EQ(responder.Shown().size(), 1u) << path;
            EXPECT_EQ(responder.Shown()[0].title, "File-Error");
            EXPECT_TRUE(HasLabel(responder.Shown()[0],
                                 "File <" + path + "> could not be opened: it is a pipe or a device, not a file."))
                << path;
            EXPECT_EQ(ChildCount(frame), 0) << path;
            // The list is as it was before the open.
            EXPECT_EQ(RecentFile(1), path) << "the list is left as it was";
        }

        // The same path then through the open dialog, starting from an empty list.
        frame->GetRecentFiles().clear();
        ModalResponder responder(app.get());
        responder.Expect(OpenFile(path, 0));
        responder.Expect(kOk);
        // The frame's open command, which the menu and tool bar send too.
        frame->handle(nullptr, FXSEL(SEL_COMMAND, CMainFrame::ID_OPEN), nullptr);
        ASSERT_EQ(responder.Shown().size(), 2u) << path;
        EXPECT_EQ(responder.Shown()[1].title, "File-Error");
        EXPECT_EQ(ChildCount(frame), 0) << path;
        // A refused open through the dialog adds nothing to the recent list.
        EXPECT_EQ(RecentFile(1), "") << path << " does not enter the recent list";
    }
}

// A directory is there but cannot be read as a file. It gets the plain "could not be opened."
// message and keeps its recent entry.
TEST_F(MainFrameTest, AFileThatIsThereButUnreadableStaysInTheRecentList)
{
    const std::string path = scratch.File("folder.hex");
    // A directory under a name ending in .hex.
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    // Put into the list first, so the test can show that the failure does not take it out.
    frame->GetRecentFiles().appendFile(path.c_str());
    ModalResponder responder(app.get());
    responder.Expect(kOk);
    // LoadHexfile returns false for the refused directory.
    EXPECT_FALSE(frame->LoadHexfile(path.c_str(), 0));
    ASSERT_EQ(responder.Shown().size(), 1u);
    EXPECT_TRUE(HasLabel(responder.Shown()[0], "File <" + path + "> could not be opened."));
    // Still in the list after the failure.
    EXPECT_EQ(RecentFile(1), path);
}

// The UTF-8 name must reach the file system byte for byte, and the recent list as given.
TEST_F(MainFrameTest, FileNamesOpenAsTheyAre)
{
    // The euro sign has no ISO-8859-1 form: converted, the name would end before it.
    const std::string path = scratch.Write("M\xC3\xBCll \xE2\x82\xAC.hex", kIntelFile);
    // Holds S-records under the cut-off name. Read with the Intel pattern, it would fail, so the
    // load succeeds only if the full name is used.
    scratch.Write("M\xC3\xBCll ", kSRecordFile);
    // Pattern 1 is Intel.
    EXPECT_TRUE(frame->LoadHexfile(path.c_str(), 1));
    EXPECT_EQ(RecentFile(1), path);
}

// A name too long for a line of the registry file opens, but stays out of the recent
// list, which the file would otherwise lose at the next start.
TEST_F(MainFrameTest, ANameTheRegistryCannotKeepStaysOutOfTheRecentList)
{
    // Adds folders of 200 characters, each under the usual limit for one name, until the path is
    // at least 2100 long.
    std::string folder = scratch.Path();
    while (folder.size() < 2100)
    {
        // Each step adds 201 characters: the slash and the name.
        folder += "/" + std::string(200, 'd');
        ASSERT_EQ(0, ::mkdir(folder.c_str(), 0700)) << folder.size();
    }
    // The file is written at the end of the long folder chain.
    const std::string path = WriteFile(folder + "/image.hex", kIntelFile);
    const std::string kept = scratch.Write("kept.hex", kIntelFile);
    EXPECT_TRUE(frame->LoadHexfile(kept.c_str(), 1));
    EXPECT_TRUE(frame->LoadHexfile(path.c_str(), 1));
    // The long path does not enter the list, and the earlier file is not pushed out of first
    // place.
    EXPECT_EQ(RecentFile(1), kept);
    // There is no second entry.
    EXPECT_EQ(RecentFile(2), "");
}

// With PATH naming an empty directory, Help finds no viewer and shows an OK box. About opens its
// own box, which the responder ends by stopping its modal loop.
TEST_F(MainFrameTest, HelpAndAboutOpenTheirBoxes)
{
    // No help viewer can be found.
    const ScratchDirectory emptyDirectory;
    // PATH is restored when the test ends.
    const ScopedVariable path("PATH", emptyDirectory.Path().c_str());
    ModalResponder responder(app.get());
    responder.Expect(kOk);
    // Runs until the help box is answered.
    Choose(MenuEntry(frame, "Help..."));
    // Queued only after the first box was answered; the responder answers in the order answers
    // were added.
    responder.Expect([](FXTopWindow& window) { window.getApp()->stopModal(&window, 0); });
    FXButton* about = ToolBarButton(frame, "About");
    // Sends the About button's own message to its target.
    about->getTarget()->handle(about, FXSEL(SEL_COMMAND, about->getSelector()), nullptr);
    // The help box, then the About box.
    ASSERT_EQ(responder.Shown().size(), 2u);
    EXPECT_TRUE(HasLabel(responder.Shown()[0], "Help not available."));
    EXPECT_EQ(responder.Shown()[1].title, "About Ferrowrite");
}

// Each dialog opens from its entry and is cancelled at once. The first entry's label has a
// trailing space that the dialog's title lacks.
TEST_F(MainFrameTest, EachSideDialogOpensFromItsMenu)
{
    const struct
    {
        const char* entry;
        const char* title;
    } cases[] = {
        {"Digital IO settings ", "Digital IO settings"},
        {"Device type list", "Device type list"},
        {"Options", "Program options"},
    };
    for (const auto& c : cases)
    {
        ModalResponder responder(app.get());
        responder.Expect(ModalResponder::Command(FXDialogBox::ID_CANCEL));
        Choose(MenuEntry(frame, c.entry));
        ASSERT_EQ(responder.Shown().size(), 1u) << c.entry;
        // Each dialog is checked by its title.
        EXPECT_EQ(responder.Shown()[0].title, c.title);
    }
}

// The field is changed in both runs. Cancel, which comes first, must leave the timeout as it was;
// Accept must apply 4321.
TEST_F(MainFrameTest, OptionsApplyOnlyWhenAccepted)
{
    const int before = app->GetDeviceTimeout();
    // Cancel runs first, so before is still the value it is checked against.
    for (const FXSelector button : {FXDialogBox::ID_CANCEL, FXDialogBox::ID_ACCEPT})
    {
        ModalResponder responder(app.get());
        responder.Expect(
            [button](FXTopWindow& window)
            {
                std::vector<FXTextField*> fields;
                CollectWidgets(&window, fields);
                ASSERT_EQ(fields.size(), 1u);
                // TRUE makes the field notify its target, as typing would.
                fields[0]->setText("4321", TRUE);
                window.handle(nullptr, FXSEL(SEL_COMMAND, button), nullptr);
            });
        Choose(MenuEntry(frame, "Options"));
        // Only the accepted run changes the timeout.
        EXPECT_EQ(app->GetDeviceTimeout(), button == FXDialogBox::ID_ACCEPT ? 4321 : before);
    }
}

// Read and clear through the programmer dialog, against the simulated gateway.
class MainFrameGatewayTest : public MainFrameTest
{
protected:
    // Starts the simulated gateway for the named part and returns that part, so a test can preset
    // or read its memory.
    SimMemoryPart& StartGateway(const char* part) { return StartGatewayFor(*app, gateway, part); }

    // Presses the programmer dialog's action button, then accepts the end of the
    // operation; the result is the operation's.
    int RunOperation(FXMenuCommand* entry, FXSelector action, bool closeDialog)
    {
        // Stays -1 if no finished progress dialog was seen. The first answer presses the action in
        // the programmer dialog; the second takes the result once the progress dialog has stopped
        // running. closeDialog adds a cancel for a programmer dialog still open after the
        // operation.
        int result = -1;
        ModalResponder responder(app.get());
        // The predicate lets the answer go only to the programmer dialog.
        responder.Expect(ModalResponder::Command(action),
                         [](FXTopWindow& window) { return dynamic_cast<CProgrammerWindow*>(&window) != nullptr; });
        // The progress dialog is answered only once it reports it is no longer running, so the
        // result read is final.
        responder.Expect(
            [&](FXTopWindow& window)
            {
                result = dynamic_cast<CProgressDialogEx&>(window).GetResult();
                window.handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
            },
            [](FXTopWindow& window)
            {
                // Any other window does not match this answer.
                auto* progress = dynamic_cast<CProgressDialogEx*>(&window);
                return progress != nullptr && !progress->IsRunning();
            });
        // The third answer cancels the programmer dialog.
        if (closeDialog)
            responder.Expect(ModalResponder::Command(FXDialogBox::ID_CANCEL));
        // Returns once every modal window that was raised has been answered.
        Choose(entry);
        // The first window shown is the programmer dialog, whose title the tests check.
        if (!responder.Shown().empty())
            dialogTitle = responder.Shown()[0].title;
        return result;
    }

    // Titles of the MDI client's children in child order.
    std::vector<std::string> ChildTitles()
    {
        std::vector<std::string> titles;
        for (FXWindow* child = frame->GetMDIClient()->getFirst(); child != nullptr; child = child->getNext())
            titles.push_back(dynamic_cast<FXMDIChild*>(child)->getTitle().text());
        return titles;
    }

    // The simulated gateway the operations run against.
    SimGateway gateway;
    // The title of the programmer dialog from the last RunOperation.
    std::string dialogTitle;
};

// A read opens a new window holding the part's whole memory. Such windows are titled from a
// counter with a mark, since they have no file, and they stay out of the recent list.
TEST_F(MainFrameGatewayTest, EachReadOpensAWindowNamedFromTheCounter)
{
    SimMemoryPart& part = StartGateway("M95040");
    std::vector<uint8_t> contents(part.Size());
    // A pattern that differs from byte to byte, each value i*7+3 taken mod 256: byte 0 is 3, byte
    // 1 is 10, and byte 40 is 283, which becomes 27.
    for (size_t i = 0; i < contents.size(); ++i)
        contents[i] = static_cast<uint8_t>(i * 7 + 3);
    part.Preset(0, contents);
    // A result of 0 is a successful operation.
    EXPECT_EQ(RunOperation(MenuEntry(frame, "Read data"), CProgrammerWindow::ID_READ, false), 0);
    EXPECT_EQ(dialogTitle, "Read data from EEPROM");
    const CHexfileWindow* window = ActiveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetHexfile()->GetTotalSize(), part.Size());
    for (size_t i = 0; i < contents.size(); ++i)
        ASSERT_EQ(window->GetHexfile()->GetByte(static_cast<int64_t>(i)), contents[i]) << i;
    // The image window's font name is courier.
    EXPECT_EQ(std::string(window->getFont()->getName().text()), "courier");

    // The second read adds a second window.
    EXPECT_EQ(RunOperation(MenuEntry(frame, "Read data"), CProgrammerWindow::ID_READ, false), 0);
    // In no file: marked.
    EXPECT_THAT(ChildTitles(), ElementsAre("*tmp1", "*tmp2"));
    // Nothing is added to the recent list.
    EXPECT_EQ(RecentFile(1), "") << "a read image has no file";
}

// Writing the loaded image puts its four bytes first in the part. Verify then succeeds, and fails
// once one byte in the part differs.
TEST_F(MainFrameGatewayTest, WriteAndVerifyFromTheActiveWindow)
{
    SimMemoryPart& part = StartGateway("M95040");
    // Loaded from kIntelFile, so the image is the bytes 1, 2, 3 and 4.
    ASSERT_TRUE(frame->LoadHexfile(scratch.Write("image.hex", kIntelFile).c_str(), 0));
    EXPECT_EQ(RunOperation(MenuEntry(frame, "Write data"), CProgrammerWindow::ID_WRITE, true), 0);
    EXPECT_EQ(dialogTitle, "Write data to EEPROM");
    const std::vector<uint8_t> contents = part.Contents();
    // Only the first four bytes are compared: those of the image.
    EXPECT_THAT(std::vector<uint8_t>(contents.begin(), contents.begin() + 4), ElementsAre(1, 2, 3, 4));

    EXPECT_EQ(RunOperation(MenuEntry(frame, "Verify data"), CProgrammerWindow::ID_VERIFY, true), 0);
    EXPECT_EQ(dialogTitle, "Verify data");
    // The part's first byte becomes 9 instead of 1.
    part.Preset(0, {9});
    // Any non-zero result counts as failure.
    EXPECT_NE(RunOperation(MenuEntry(frame, "Verify data"), CProgrammerWindow::ID_VERIFY, true), 0);
}

// With the gateway stopped, the read fails and opens no window.
TEST_F(MainFrameGatewayTest, AFailedReadOpensNoWindow)
{
    StartGateway("M95040");
    // The gateway is started and then stopped before the operation.
    gateway.Stop();
    EXPECT_NE(RunOperation(MenuEntry(frame, "Read data"), CProgrammerWindow::ID_READ, false), 0);
    EXPECT_EQ(ChildCount(frame), 0);
}

// After Clear, the memory no longer holds the 0x5A pattern it was given, and no window is opened.
TEST_F(MainFrameGatewayTest, ClearRunsOnTheMemory)
{
    SimMemoryPart& part = StartGateway("M95040");
    // Every byte is preset to 0x5A.
    part.Preset(0, std::vector<uint8_t>(part.Size(), 0x5A));
    EXPECT_EQ(RunOperation(MenuEntry(frame, "Clear data"), CProgrammerWindow::ID_CLEAR, true), 0);
    EXPECT_EQ(dialogTitle, "Clear EEPROM");
    // Only a change is checked, not the values the memory now holds.
    EXPECT_NE(part.Contents(), std::vector<uint8_t>(part.Size(), 0x5A));
    EXPECT_EQ(ChildCount(frame), 0);
}

// The whole run: the application creates the window, and Quit ends the loop.
class MainFrameRunTest : public ::testing::Test
{
protected:
    // Runs the program with the settings and arguments; check sees the main window, then
    // the entry quit ends the run.
    int Run(const std::string& settings, const char* quit, const std::function<void(CMainFrame*)>& check,
            const std::vector<std::string>& arguments = {"ferrowrite"})
    {
        // The language comes only from the settings written below, not from the test's
        // environment.
        const ScopedVariable language("LANGUAGE", nullptr);
        const ScopedVariable all("LC_ALL", nullptr);
        const ScopedVariable messages("LC_MESSAGES", nullptr);
        const ScopedVariable lang("LANG", nullptr);
        // Written before the application starts, so it reads them at start.
        WriteSettings(settings);
        // Runs its callback from a timer once the event loop is running and the main window
        // exists.
        TimerProbe probe;
        CSpiApp app(false);
        // Fails the test if Quit does not end the loop in time.
        EventLoopDeadline deadline(app, "the end of the run by Quit");
        // check runs first, then the quit entry is chosen, whose label differs by language.
        probe.Schedule(app,
                       [&]
                       {
                           auto* frame = dynamic_cast<CMainFrame*>(app.GetMainWindow());
                           ASSERT_NE(frame, nullptr);
                           check(frame);
                           // Choosing Quit ends the loop that Init is running.
                           Choose(MenuEntry(frame, quit));
                       });
        // Holds the argument strings in the form Init takes.
        Arguments argv(arguments);
        app.Init(argv.Count(), argv.Vector());
        // The status the application ended with.
        return app.GetExitCode();
    }
};

// ferrowrite FILE...: each file opens in a window of its own, as File, Open opens it in
// its automatic format, and joins the recent files by its full path.
TEST_F(MainFrameRunTest, FilesOfTheCommandLineOpenInWindowsOfTheirOwn)
{
    // Each named file opens in its own window, in the order given. The format comes from the
    // content, whatever the extension. The recent list holds the full paths, newest first.
    const ScratchDirectory scratch;
    const std::string intel = scratch.Write("Board.HEX", kIntelFile);
    const std::string srecord = scratch.Write("second.data", kSRecordFile);
    // Saved so the working directory can be put back once the run ends.
    const std::string folder = std::filesystem::current_path().string();
    // Run inside the scratch directory, so "./Board.HEX" names the Intel file by a relative path.
    std::filesystem::current_path(scratch.Path());
    std::vector<std::pair<std::string, int>> opened;
    std::vector<std::string> recent;
    // The relative name is given first, the absolute S-record path second.
    const int status =
        Run("", "Quit",
            [&](CMainFrame* frame)
            {
                for (FXWindow* child = frame->GetMDIClient()->getFirst(); child != nullptr; child = child->getNext())
                    if (auto* window = dynamic_cast<CHexfileWindow*>(child))
                        opened.emplace_back(window->GetHexfile()->GetFileName(), window->GetHexfile()->GetFormat());
                for (int i = 1; i <= 3; ++i)
                    recent.push_back(frame->GetRecentFiles().getFile(i).text());
            },
            {"ferrowrite", "./Board.HEX", srecord});
    // Back to the saved directory before any check can end the test.
    std::filesystem::current_path(folder);
    EXPECT_EQ(status, 0);
    // The relative name is stored as the full path, equal to intel.
    EXPECT_THAT(opened, ElementsAre(std::pair{intel, static_cast<int>(CHexfile::formatIntel)},
                                    std::pair{srecord, static_cast<int>(CHexfile::formatSRecord)}));
    // The last file opened is first in the list; the third slot is empty.
    EXPECT_THAT(recent, ElementsAre(srecord, intel, ""));
}

// A name that is no file is refused as a misspelt job word is: before any window, and
// without the display.
TEST_F(MainFrameRunTest, ANameThatIsNoFileOpensNoWindow)
{
    // The whole command line is checked before anything opens. The missing file makes the program
    // exit with 151 and an error message, with no main window and no display opened, even though
    // the first file exists.
    const ScratchDirectory scratch;
    const std::string intel = scratch.Write("board.hex", kIntelFile);
    // Settings are read from a temporary home.
    UseTemporaryHome();
    CSpiApp app(false);
    Arguments arguments{"ferrowrite", intel, scratch.File("missing.hex")};
    // The error message is collected from standard error.
    const std::string err = StandardErrorOf([&] { app.Init(arguments.Count(), arguments.Vector()); });
    // The program exits with status 151.
    EXPECT_EQ(app.GetExitCode(), 151);
    EXPECT_EQ(app.GetMainWindow(), nullptr);
    // The program never connected to a display.
    EXPECT_EQ(app.getDisplay(), nullptr);
    EXPECT_THAT(err, HasSubstr("\"" + scratch.File("missing.hex") + "\" is neither a job word nor a file"));
}

// Quit ends the run with status 0.
TEST_F(MainFrameRunTest, QuitEndsTheRunWithExitCode0)
{
    EXPECT_EQ(Run("", "Quit", [](CMainFrame* frame) { EXPECT_EQ(frame->getTitle(), "Ferrowrite"); }), 0);
}

// With locale=de, the program's own menu entries, accelerators and help texts are German, as are
// the patterns of the open and save dialogs.
TEST_F(MainFrameRunTest, GermanTexts)
{
    std::vector<std::string> texts;
    std::string openPatterns;
    std::string savePatterns;
    // The quit entry is chosen by its German label.
    EXPECT_EQ(Run("locale=de\n", "Beenden",
                  [&](CMainFrame* frame)
                  {
                      texts = MenuTexts(frame);
                      openPatterns = OpenPatterns();
                      savePatterns = SavePatterns();
                  }),
              0);
    // The open patterns are in German.
    EXPECT_EQ(openPatterns, "Automatisch(*)\nIntel-Format(*)\nMotorola-Format(*)\nBinärformat(*)");
    EXPECT_EQ(savePatterns, "Intel-Format(*.hex)\nMotorola-Format(*.s19)\nBinärformat(*.bin)");
    EXPECT_THAT(texts, ::testing::Contains("Datei/Öffnen\tStrg-O\tHexdaten aus einer Datei öffnen/laden."));
    EXPECT_THAT(texts, ::testing::Contains("Fenster/Überlappend\t\t"));
    EXPECT_THAT(texts, ::testing::Contains("Hilfe/Über Ferrowrite...\t\t"));
}

// The open and save dialogs, the child windows' menu and the chooser of the other child
// windows are the toolkit's own: their texts come from its catalogue.
TEST_F(MainFrameRunTest, GermanToolkitTexts)
{
    // Texts of labels and menu captions collected from the toolkit's windows.
    std::vector<std::string> texts;
    std::vector<ShownWindow> chooser;
    // The lambda calls itself through self, since a lambda cannot name itself. Labels that are
    // buttons are skipped, and menu captions, which include menu entries, are taken.
    const auto collect = [&texts](FXWindow* parent, const auto& self) -> void
    {
        for (FXWindow* child = parent->getFirst(); child; child = child->getNext())
        {
            // Buttons derive from FXLabel, so they are excluded here.
            if (auto* label = dynamic_cast<FXLabel*>(child); label && !dynamic_cast<FXButton*>(child))
                texts.emplace_back(label->getText().text());
            else if (auto* entry = dynamic_cast<FXMenuCaption*>(child))
                texts.emplace_back(entry->getText().text());
            // Walks the whole tree of each window passed in.
            self(child, self);
        }
    };
    // The German quit entry ends the run.
    EXPECT_EQ(Run("locale=de\n", "Beenden",
                  [&](CMainFrame* frame)
                  {
                      // An open dialog built only for reading its texts, never shown.
                      FXFileDialog dialog(frame, "");
                      collect(&dialog, collect);
                      // The MDI window button holds the menu for child windows.
                      const auto* button = FindWidget<FXMDIWindowButton>(frame);
                      ASSERT_NE(button, nullptr);
                      collect(button->getMenu(), collect);
                      // Five windows or more: Window, Others... chooses among them.
                      for (int i = 0; i < 5; ++i)
                          (new FXMDIChild(frame->GetMDIClient(), std::to_string(i).c_str()))->create();
                      // Answers the chooser with Cancel.
                      ModalResponder responder(frame->getApp());
                      responder.Expect(ModalResponder::Command(FXDialogBox::ID_CANCEL));
                      // The German label of Others... in the Window menu.
                      Choose(MenuEntry(frame, "Weitere..."));
                      chooser = responder.Shown();
                  }),
              0);
    ASSERT_EQ(chooser.size(), 1u);
    // The chooser's title and its Cancel button are in German.
    EXPECT_EQ(chooser[0].title, "Fenster auswählen");
    EXPECT_TRUE(HasLabel(chooser[0], "Abbrechen"));
    // Labels of the file dialog.
    EXPECT_THAT(texts, ::testing::IsSupersetOf({"Verzeichnis:", "Dateiname:"}));
    EXPECT_THAT(texts, ::testing::IsSupersetOf(
                           {"Nächstes", "Vorheriges", "Wiederherstellen", "Minimieren", "Maximieren", "Schließen"}));
}

// Message boxes, accelerator labels and the MDI buttons: the toolkit's own texts
// that it never translates by itself.
TEST_F(MainFrameRunTest, GermanBoxButtonsAcceleratorsAndWindowButtons)
{
    // Holds the damaged file the run tries to open.
    ScratchDirectory files;
    const std::string damaged = files.Write("damaged.hex", kChecksumError);
    std::vector<ShownWindow> boxes;
    std::vector<std::string> texts;
    std::vector<std::string> tips;
    // The run's check collects menu texts and tooltips, then opens a damaged file, answered No,
    // and a missing one, answered OK.
    EXPECT_EQ(Run("locale=de\n", "Beenden",
                  [&](CMainFrame* frame)
                  {
                      texts = MenuTexts(frame);
                      // FindWidgets<FXLabel> also finds the buttons in the menu bar, since buttons
                      // derive from FXLabel; only those with a tip are recorded, as "tip|help".
                      for (auto* button : FindWidgets<FXLabel>(FindMenuBar(frame)))
                          if (!button->getTipText().empty())
                              tips.push_back(std::string(button->getTipText().text()) + "|" +
                                             button->getHelpText().text());
                      ModalResponder responder(frame->getApp());
                      responder.Expect(kNo);
                      // Raises the Yes/No box for the checksum error.
                      frame->LoadHexfile(damaged.c_str(), 0);
                      responder.Expect(kOk);
                      // Raises the OK box for the missing file.
                      frame->LoadHexfile(files.File("missing.hex").c_str(), 0);
                      boxes = responder.Shown();
                  }),
              0);
    ASSERT_EQ(boxes.size(), 2u);
    // The first box is the Yes/No question, under its German title.
    EXPECT_EQ(boxes[0].title, "Dateifehler");
    EXPECT_TRUE(HasLabel(boxes[0], "Ja") && HasLabel(boxes[0], "Nein")) << "the Yes/No box";
    EXPECT_FALSE(HasLabel(boxes[0], "Yes") || HasLabel(boxes[0], "No"));
    // The question is the window's own, in the box's language like the rest of it.
    EXPECT_THAT(boxes[0].labels, ::testing::Contains(::testing::AllOf(::testing::HasSubstr("Prüfsummenfehler"),
                                                                      ::testing::EndsWith(".\nFehler ignorieren? "))));
    // The OK button's label is OK in both languages.
    EXPECT_TRUE(HasLabel(boxes[1], "OK"));
    // The Quit accelerator is shown as Strg-Q.
    EXPECT_THAT(texts, ::testing::Contains(::testing::HasSubstr("\tStrg-Q\t")));
    // The menu bar's MDI buttons carry German tips and help texts.
    EXPECT_THAT(tips, ::testing::IsSupersetOf({"Menü|", "Schließen|Fenster schließen.",
                                               "Wiederherstellen|Fenster wiederherstellen.",
                                               "Minimieren|Fenster minimieren."}));
}

} // namespace
