// The hex-file window in a real MDI client: the dump filling in slices, the close
// paths, info and saving.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CDlgEditByte.h"
#include "CDlgOptimizeHexfile.h"
#include "CHexDumpText.h"
#include "HexFilePatterns.h"
#include "CHexfile.h"
#include "CHexfileWindow.h"
#include "CProgrammerWindow.h"
#include "CProgressDialogEx.h"
#include "CSaveWaitDialog.h"
#include "CSpiApp.h"
#include "ChildProcess.h"
#include "EventLoopDeadline.h"
#include "FXTextFieldWB.h"
#include "ModalTestSupport.h"
#include "PrivateDisplay.h"
#include "ScratchDirectory.h"
#include "SimGateway.h"
#include "WidgetTestSupport.h"

using namespace FX;

namespace
{
// Byte i is the low 8 bits of i*13 + i/256, so bytes 0 to 3 are 0x00, 0x0D, 0x1A, 0x27. Since
// 13*256 is a multiple of 256, the i*13 part alone would repeat every 256 bytes; the i/256 term
// shifts each later page by its page number, so a misplaced page shows up in a comparison.
std::vector<uint8_t> Pattern(size_t size)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + i / 256);
    return bytes;
}

// A model of one block at start, named name.
CHexfile* Image(int64_t start, size_t size, const char* name)
{
    // The model is returned as a raw pointer. Callers pass it to Open, or wrap it in a unique_ptr
    // as the read-back test does. The minimum address is set to the block's start, and the
    // large-image test's comparison with a dump from start onward rests on it.
    auto* model = new CHexfile;
    const std::vector<uint8_t> bytes = Pattern(size);
    model->AddBlock(start, bytes.data(), static_cast<uint32_t>(size));
    model->SetMinAddress(start);
    model->SetFileName(name);
    return model;
}

// The whole dump of an image as a freshly opened window shows it.
std::string FreshDump(const CHexfile& model, int bytesPerLine = 16)
{
    // Append is called with chunks of up to 1 << 20 until it reports nothing added, so the result
    // is the complete dump however many calls that takes.
    CHexDumpText dump(model, bytesPerLine);
    std::string text;
    while (dump.Append(text, 1 << 20) > 0)
        continue;
    return text;
}

// Whether the dialog's buttons lie within it, where the user can reach them.
bool ButtonsInside(FXTopWindow* dialog)
{
    // The lambda is held in a std::function so that it can call itself on each child, walking the
    // whole widget tree below the dialog.
    int buttons = 0;
    std::function<bool(FXWindow*)> inside = [&](FXWindow* parent)
    {
        for (FXWindow* child = parent->getFirst(); child; child = child->getNext())
        {
            if (dynamic_cast<FXButton*>(child))
            {
                FXint x = 0;
                FXint y = 0;
                // The point passed in is the button's own width and height, so its bottom-right
                // corner is mapped into dialog coordinates. A corner beyond the dialog's width or
                // height means the button is cut off.
                child->translateCoordinatesTo(x, y, dialog, child->getWidth(), child->getHeight());
                if (x > dialog->getWidth() || y > dialog->getHeight())
                    return false;
                ++buttons;
            }
            if (!inside(child))
                return false;
        }
        return true;
    };
    // At least two buttons must be found, so a dialog with no buttons, or a walk that never
    // reached them, does not pass without checking anything.
    return inside(dialog) && buttons >= 2;
}

std::string TextOf(CHexfileWindow* child)
{
    return child->GetText()->getText().text();
}

int CountLines(const FXString& text)
{
    // Counts newline characters, so a dump whose every line ends in '\n' gives its line count. For
    // example, 1000 bytes at 16 per line make 63 lines.
    int lines = 0;
    for (FXint i = 0; i < text.length(); ++i)
        lines += text[i] == '\n';
    return lines;
}

class HexfileWindowTest : public ToolkitTest<CSpiApp>
{
protected:
    std::unique_ptr<CSpiApp> MakeApplication() override { return std::make_unique<CSpiApp>(false); }

    // The base SetUp comes first; it provides app and window. The MDI client is built before
    // window->create() so that the create reaches it too. The deadline is armed last, once the
    // windows are shown.
    void SetUp() override
    {
        ToolkitTest<CSpiApp>::SetUp();
        client = new FXMDIClient(window, LAYOUT_FILL_X | LAYOUT_FILL_Y);
        window->resize(900, 600);
        window->create();
        window->show(PLACEMENT_SCREEN);
        deadline = std::make_unique<EventLoopDeadline>(*app, "the test's windows and boxes closing");
    }

    void TearDown() override
    {
        // The deadline is released before the base TearDown, because it refers to the application
        // and must not outlive it.
        deadline.reset();
        ToolkitTest<CSpiApp>::TearDown();
    }

    // As the main window opens one: created and made the active child.
    CHexfileWindow* Open(CHexfile* model)
    {
        // The main window is already created, so a child added afterwards needs its own create()
        // before it is shown and made active.
        auto* child = new CHexfileWindow(model, client, app->GetIcon(AppIcon::SmallWindow), nullptr);
        child->create();
        client->setActiveChild(child);
        return child;
    }

    // Runs the event loop until done() holds; fails naming what did not happen.
    void RunUntil(const std::function<bool()>& done, const char* what)
    {
        // A failing ASSERT returns only from RunUntil; callers that must stop go on to check the
        // condition themselves.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        while (!done())
        {
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "timed out waiting until " << what;
            // With FALSE, runOneEvent does not block, so the clock is checked again even when no
            // event arrives.
            app->runOneEvent(FALSE);
        }
    }

    // Spins the event loop for a fixed time whatever happens, so that timers such as the dump's
    // load slices get the chance to fire.
    void RunFor(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
            app->runOneEvent(FALSE);
    }

    bool IsOpen(CHexfileWindow* child) const
    {
        // A closed child is no longer among the client's children, so an absent child counts as
        // closed.
        for (FXWindow* c = client->getFirst(); c; c = c->getNext())
            if (c == child)
                return true;
        return false;
    }

    // Sends a command as the user would, answering the modal box it opens.
    ShownWindow CommandWithBox(FXObject* receiver, FXSelector command)
    {
        // The probe is scheduled before the command because handle() runs the box's modal loop and
        // returns only once the box has closed. The probe's callback fires inside that loop,
        // records the box into shown and closes it.
        ShownWindow shown;
        probe.Schedule(*app, [&] { CloseModal(*app, shown); });
        receiver->handle(nullptr, FXSEL(SEL_COMMAND, command), nullptr);
        return shown;
    }

    FXMDIClient* client = nullptr;
    // Runs scheduled callbacks from within whatever event loop is running, including the modal
    // loops opened by commands.
    TimerProbe probe;
    // Ends a modal loop that no step closes; the application outlives it.
    std::unique_ptr<EventLoopDeadline> deadline;
};

TEST_F(HexfileWindowTest, SmallImageShowsAllItsLinesAtOnce)
{
    CHexfileWindow* child = Open(Image(0, 1000, "small.hex"));
    // A 1000-byte image makes 62 full lines of 16 bytes plus one line of 8, so 63 lines, all
    // present at once with no load timer left pending.
    EXPECT_EQ(CountLines(child->GetText()->getText()), 63);
    EXPECT_EQ(std::string(child->GetText()->getText().text()), CHexDumpText::Dump(*child->GetHexfile(), 16, 0, 999));
    EXPECT_EQ(child->getTitle(), "small.hex");
    EXPECT_FALSE(child->IsLoading());
    EXPECT_FALSE(app->hasTimeout(child, CHexfileWindow::ID_TIMEOUT_LOAD));

    CHexfileWindow* empty = Open(new CHexfile);
    // An image without blocks still shows one line: an address followed by gap markers. Without a
    // file name the title is the placeholder text.
    EXPECT_EQ(std::string(empty->GetText()->getText().text()).substr(0, 12), "00000000  --");
    EXPECT_EQ(empty->getTitle(), "<unsaved data>");
    SaveScreenshot(*app, "HexfileWindowSmall");
}

TEST_F(HexfileWindowTest, LargeImageFillsInSlicesWithTheLoadingSuffix)
{
    for (const int bytesPerLine : {16, 8, 32})
    {
        app->SetBytesPerLine(bytesPerLine);
        CHexfileWindow* child = Open(Image(0x10000, 1 << 20, "large.hex"));
        // For each width the first slice holds 16000 lines. A 1 MiB image needs 65536 lines at 16
        // bytes per line and 32768 at 32, so further slices must follow, and the title carries the
        // loading suffix until they do.
        EXPECT_EQ(CountLines(child->GetText()->getText()), 16000);
        EXPECT_EQ(child->getTitle(), "large.hex Loading in progress");
        EXPECT_TRUE(child->IsLoading());
        if (bytesPerLine == 16)
            SaveScreenshot(*app, "HexfileWindowLoading");
        RunUntil([&] { return !child->IsLoading(); }, "the dump is complete");
        EXPECT_EQ(child->getTitle(), "large.hex");
        EXPECT_TRUE(std::string(child->GetText()->getText().text()) ==
                    CHexDumpText::Dump(*child->GetHexfile(), bytesPerLine, 0x10000, 0x10000 + (1 << 20) - 1))
            << "the dump at " << bytesPerLine << " bytes per line differs from the model's";
        EXPECT_FALSE(app->hasTimeout(child, CHexfileWindow::ID_TIMEOUT_LOAD));
        // Each width's window is deleted before the next Open, so the next iteration checks only
        // its own window.
        delete child;
    }
}

TEST_F(HexfileWindowTest, EveryCloseIsRefusedWhileLoadingAndWorksAfterwards)
{
    // A 4 MiB image keeps the dump loading through all three close attempts below.
    CHexfileWindow* child = Open(Image(0, 4 << 20, "closing.hex"));
    ASSERT_TRUE(child->IsLoading());
    // The title bar's close box, Window->Close through the client, and the
    // close box in the menu bar of a maximised child.
    const std::vector<std::pair<FXObject*, FXSelector>> closes = {
        {child, FXMDIChild::ID_MDI_CLOSE}, {client, FXMDIChild::ID_MDI_CLOSE}, {client, FXMDIChild::ID_MDI_MENUCLOSE}};
    for (const auto& [receiver, command] : closes)
    {
        // Each close opens the refusal box, which CommandWithBox answers. The child must still be
        // in the client afterwards.
        const ShownWindow box = CommandWithBox(receiver, command);
        EXPECT_EQ(box.title, "Window can't close");
        EXPECT_TRUE(HasLabel(box, "Loading of hexfile in progress!"));
        ASSERT_TRUE(IsOpen(child));
    }
    RunUntil([&] { return !child->IsLoading(); }, "the dump is complete");
    // After loading has ended, the same menu close goes through without a box.
    client->handle(nullptr, FXSEL(SEL_COMMAND, FXMDIChild::ID_MDI_MENUCLOSE), nullptr);
    EXPECT_FALSE(IsOpen(child));
}

TEST_F(HexfileWindowTest, WindowDeletedWhileLoadingGetsNoMoreSlices)
{
    CHexfileWindow* child = Open(Image(0, 4 << 20, "deleted.hex"));
    ASSERT_TRUE(child->IsLoading());
    // After 150 ms the image is still loading, so the deletion below falls in the middle of
    // loading.
    RunFor(150);
    ASSERT_TRUE(child->IsLoading());
    delete child;
    // 300 ms of events after the deletion give any load timer aimed at the deleted window the
    // chance to fire.
    RunFor(300);
    // A window still loading when the program quits goes with the application.
    Open(Image(0, 4 << 20, "quit.hex"));
}

TEST_F(HexfileWindowTest, SparseAndTopOfMemoryImagesOpenAtOnceAndClose)
{
    // Two 16-byte blocks about 2 GiB apart. The dump has 3 lines, a block line, one line for the
    // whole gap and another block line, so it is complete at once.
    auto* sparse = new CHexfile;
    sparse->AddBlock(0, Pattern(16).data(), 16);
    sparse->AddBlock(0x80000000, Pattern(16).data(), 16);
    sparse->SetFileName("sparse.hex");
    CHexfileWindow* sparseWindow = Open(sparse);
    EXPECT_FALSE(sparseWindow->IsLoading());
    EXPECT_EQ(CountLines(sparseWindow->GetText()->getText()), 3);
    SaveScreenshot(*app, "HexfileWindowSparse");
    sparseWindow->handle(nullptr, FXSEL(SEL_COMMAND, FXMDIChild::ID_MDI_CLOSE), nullptr);
    EXPECT_FALSE(IsOpen(sparseWindow));

    app->SetBytesPerLine(32);
    // The block's last byte is at 0xFFFFFFFF, so start plus size is 0x100000000, which does not
    // fit in 32 bits. The 32-byte-per-line dump must still match the model's dump up to that last
    // address.
    CHexfileWindow* top = Open(Image(0xFFFFFFF0, 16, "top.s19"));
    EXPECT_FALSE(top->IsLoading());
    EXPECT_EQ(std::string(top->GetText()->getText().text()),
              CHexDumpText::Dump(*top->GetHexfile(), 32, 0xFFFFFFF0, 0xFFFFFFFF));
    top->handle(nullptr, FXSEL(SEL_COMMAND, FXMDIChild::ID_MDI_CLOSE), nullptr);
    EXPECT_FALSE(IsOpen(top));
}

// Real pointer input into the dump, on a display of the test's own.
class HexfileWindowInputTest : public HexfileWindowTest
{
protected:
    void SetUp() override
    {
        // The ASSERT stops the test before the base SetUp makes any window when the private
        // display is not running.
        ASSERT_TRUE(display.IsRunning()) << "no Xvfb of the test's own";
        HexfileWindowTest::SetUp();
    }

    // xdotool on the dump's own X window: moves relative to its top left corner.
    static std::vector<std::string> OnText(CHexfileWindow* child, std::vector<std::string> commands)
    {
        // The FXText's window id is added after each mousemove, so every move is relative to the
        // dump's top-left corner. Other commands pass through as they are.
        const std::string id = std::to_string(child->GetText()->id());
        std::vector<std::string> arguments;
        for (std::string& command : commands)
        {
            arguments.push_back(command);
            if (command == "mousemove")
                arguments.insert(arguments.end(), {"--window", id});
        }
        return arguments;
    }

    // Drags the mouse over the dump from its top left corner to (x, y); the text selected.
    std::string DragSelect(CHexfileWindow* child, int x, int y)
    {
        // The button goes down at (5, 5), the first line of the dump, and is released at (x, y).
        // The 0.1 s pauses let the application see the motion between press and release, and
        // xdotool's exit status must be 0.
        EXPECT_EQ(
            RunXdotool(*app, OnText(child, {"mousemove", "5", "5", "mousedown", "1", "sleep", "0.1", "mousemove",
                                            std::to_string(x), std::to_string(y), "sleep", "0.1", "mouseup", "1"})),
            0);
        FXText* text = child->GetText();
        // The drag goes through the X server: it has come once it selected.
        EXPECT_TRUE(RunEventsUntil(*app, [&] { return text->getSelEndPos() > text->getSelStartPos(); }))
            << "the drag selects";
        FXString selected;
        // Copies the selection as a start position plus a length, end minus start, out of the text
        // widget.
        text->extractText(selected, text->getSelStartPos(), text->getSelEndPos() - text->getSelStartPos());
        return selected.text();
    }

    PrivateDisplay display;
};

TEST_F(HexfileWindowInputTest, TheDumpTakesTheFocusAndAClick)
{
    CHexfileWindow* child = Open(Image(0, 1000, "click.hex"));
    // Gives the new window 100 ms of events to map before focus is set.
    RunFor(100);
    child->GetText()->setFocus();
    RunFor(100);
    EXPECT_TRUE(child->GetText()->hasFocus());
    ASSERT_EQ(RunXdotool(*app, OnText(child, {"mousemove", "40", "30", "click", "1"})), 0);
    // The click goes through the X server: it has come once it placed the cursor.
    EXPECT_TRUE(RunEventsUntil(*app, [&] { return child->GetText()->getCursorPos() > 0; }))
        << "the click places the cursor";
    EXPECT_TRUE(child->GetText()->hasFocus());
    EXPECT_TRUE(IsOpen(child));
}

TEST_F(HexfileWindowInputTest, AMouseDragSelectsText)
{
    CHexfileWindow* child = Open(Image(0, 1000, "select.hex"));
    RunFor(100);
    const std::string selected = DragSelect(child, 200, 40);
    // The selection must equal the window's text at the selection's start, and it begins with the
    // first line's address because the drag starts at (5, 5).
    EXPECT_EQ(selected, TextOf(child).substr(static_cast<size_t>(child->GetText()->getSelStartPos()), selected.size()));
    EXPECT_THAT(selected, ::testing::StartsWith("00000000"));
    EXPECT_TRUE(IsOpen(child));
}

// Intel HEX with 64 KiB of data below its first 04 record, as objcopy writes it: the dump
// starts at address 0, where the user sees and selects it, and the info says so.
TEST_F(HexfileWindowInputTest, DataBeforeTheFirstBaseRecordIsShownFromAddressZero)
{
    // 0x10010 bytes is 64 KiB plus 16, so the written Intel HEX file needs an address base record
    // for its last 16 bytes, and the first 64 KiB come before it.
    ScratchDirectory scratch;
    const std::string path = scratch.File("objcopy.hex");
    {
        // The written model lives only in this scope; it is freed once Save has returned.
        std::unique_ptr<CHexfile> written(Image(0, 0x10010, "objcopy.hex"));
        ASSERT_EQ(written->Save(path.c_str(), CHexfile::formatIntel), CHexfile::resultOk);
    }
    auto* model = new CHexfile;
    // The file is read back without naming a format.
    ASSERT_EQ(model->Load(path.c_str(), CHexfile::formatUndefined), CHexfile::resultOk);
    CHexfileWindow* child = Open(model);
    RunFor(100);
    // The first four bytes, 00 0D 1A 27, are Pattern's bytes 0 to 3, so the dump's first line is
    // the data at address 0.
    EXPECT_THAT(DragSelect(child, 300, 5), ::testing::StartsWith("00000000  00 0D 1A 27"));

    const ShownWindow box = CommandWithBox(child, CHexfileWindow::ID_INFO);
    EXPECT_THAT(box.labels, ::testing::Contains(::testing::HasSubstr("Min. address : 0x00000000\n")));
    // One block from 0 to 0x1000f covers all 0x10010 bytes, so the data below the base record
    // joins the rest.
    EXPECT_THAT(box.labels, ::testing::Contains(::testing::HasSubstr("Block  1: 0x00000000 - 0x0001000f\n")));
}

TEST_F(HexfileWindowTest, InfoShowsTheTextLiterally)
{
    // The name holds printf conversions. The info box must show GetInfo's text exactly and the
    // title must keep the name, so the check fails if the name is ever expanded as a format.
    CHexfileWindow* child = Open(Image(0x100, 64, "%s%n.hex"));
    const ShownWindow box = CommandWithBox(child, CHexfileWindow::ID_INFO);
    EXPECT_EQ(box.title, "Hex data info");
    EXPECT_TRUE(HasLabel(box, child->GetHexfile()->GetInfo())) << child->GetHexfile()->GetInfo();
    EXPECT_EQ(child->getTitle(), "%s%n.hex");
}

// Answers the save dialog with a path and a pattern.
class SaveAsTest : public HexfileWindowTest
{
protected:
    // then runs from the event loop once the dialog has closed.
    void SaveAs(CHexfileWindow* child, const std::string& path, int pattern, std::function<void()> then = {})
    {
        // The outer callback runs inside the file dialog's modal loop. It copies path, pattern and
        // then, so it does not rely on SaveAs's arguments.
        probe.Schedule(*app,
                       [&, path, pattern, then]
                       {
                           // then is scheduled from inside the dialog's callback, so it runs only
                           // after the dialog has been answered, within whatever the save does
                           // next, such as its error box or wait box.
                           if (then)
                               probe.Schedule(*app, then);
                           auto* dialog = dynamic_cast<FXFileDialog*>(app->getModalWindow());
                           ASSERT_NE(dialog, nullptr) << "no save dialog";
                           EXPECT_EQ(dialog->getTitle(), "Save hex data as");
                           EXPECT_EQ(dialog->getPatternList(), SavePatterns().c_str());
                           dialog->setFilename(path.c_str());
                           // Pattern indexes the dialog's list: 0 gives Intel HEX, 1 Motorola
                           // S-records and 2 binary, as the format test's cases use them.
                           dialog->setCurrentPattern(pattern);
                           // Ends the dialog's modal loop with TRUE, as if the user had pressed
                           // its accept button.
                           app->stopModal(dialog, TRUE);
                       });
        child->handle(nullptr, FXSEL(SEL_COMMAND, CHexfileWindow::ID_SAVE_AS), nullptr);
    }

    ScratchDirectory scratch;
};

TEST_F(SaveAsTest, EveryFormatReadsBackIntoTheSameBytes)
{
    // 300 bytes from 0x100 end at 0x22B. srec_cat's crop end of 0x22C is one past the last byte,
    // and the offset of -0x100 moves the data to 0. The binary file holds only the bytes and needs
    // neither option.
    const size_t size = 300;
    CHexfileWindow* child = Open(Image(0x100, size, "source.hex"));
    const std::vector<uint8_t> expected = Pattern(size);
    const struct
    {
        int pattern;
        const char* name;
        std::vector<std::string> srecArgs;
    } cases[] = {
        {0, "out.hex", {"-intel", "-crop", "0x100", "0x22C", "-offset", "-0x100"}},
        {1, "out.s19", {"-motorola", "-crop", "0x100", "0x22C", "-offset", "-0x100"}},
        {2, "out.bin", {"-binary"}},
    };
    for (const auto& c : cases)
    {
        const std::string path = scratch.File(c.name);
        // The unsaved mark is set again before every save, so each format's save must clear it on
        // its own.
        child->MarkUnsaved();
        SaveAs(child, path, c.pattern);
        // In a file now: no mark.
        EXPECT_EQ(child->getTitle(), path.c_str());
        EXPECT_FALSE(child->IsUnsaved());
        std::vector<std::string> argv = {"/usr/bin/srec_cat", path};
        argv.insert(argv.end(), c.srecArgs.begin(), c.srecArgs.end());
        const std::string back = scratch.File(std::string(c.name) + ".back");
        argv.insert(argv.end(), {"-o", back, "-binary"});
        // srec_cat turns each saved file back into plain binary. A non-zero exit fails the case
        // with its error output.
        const ProcessResult result = RunProcess(argv);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadBytes(back), expected) << c.name;
    }
}

TEST_F(SaveAsTest, UnwritablePathShowsTheErrorAndKeepsTheTitle)
{
    CHexfileWindow* child = Open(Image(0, 16, "kept.hex"));
    // The mark is set so the test can show that a failed save leaves the '*' in the title.
    child->MarkUnsaved();
    ShownWindow box;
    // Not even root may create a file there.
    const std::string path = "/proc/out.hex";
    // The error box opens after the file dialog has closed, so it is answered through then, which
    // records it into box.
    SaveAs(child, path, 0, [&] { CloseModal(*app, box); });
    EXPECT_EQ(box.title, "File-Error");
    EXPECT_TRUE(HasLabel(box, "File <" + path + "> could not be opened: No such file or directory"));
    EXPECT_EQ(std::string(child->getTitle().text()), "*kept.hex");
}

// A link that leads nowhere yet stays a link: the image is made where it leads, as a
// shell's redirection makes it, and the window takes the name the user chose.
TEST_F(SaveAsTest, ALinkThatLeadsNowhereYetStaysALink)
{
    CHexfileWindow* child = Open(Image(0, 16, "source.hex"));
    const std::string link = scratch.File("link.bin");
    // The link's target is relative and does not exist yet, so the link leads nowhere when the
    // save starts.
    ASSERT_EQ(0, ::symlink("made.bin", link.c_str()));
    SaveAs(child, link, 2);
    // The save writes through the link: link.bin stays a symbolic link and made.bin gets the 16
    // bytes.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(scratch.File("made.bin")), Pattern(16));
    EXPECT_EQ(child->getTitle(), link.c_str());
}

TEST_F(SaveAsTest, NonAsciiNameIsCreatedAndShownAsChosen)
{
    CHexfileWindow* child = Open(Image(0, 16, "plain.hex"));
    // The name is built from escaped UTF-8 bytes. The split literal keeps the hex escape from
    // taking in the letters that follow it.
    const std::string path = scratch.File("Pr\xC3\xBC"
                                          "fung\xE2\x82\xAC.hex");
    SaveAs(child, path, 0);
    // The file must exist under the very bytes chosen. The second check makes sure nothing was
    // created under a different byte form of the name.
    EXPECT_EQ(0, ::access(path.c_str(), R_OK));
    EXPECT_NE(0, ::access(scratch
                              .File("Pr\xFC"
                                    "fung")
                              .c_str(),
                          F_OK));
    EXPECT_EQ(child->getTitle(), path.c_str());
    SaveScreenshot(*app, "HexfileWindowUtf8Title");
}

// Real input into the box of a save that waits, on a display of the test's own.
class SaveAsInputTest : public SaveAsTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.IsRunning()) << "no Xvfb of the test's own";
        SaveAsTest::SetUp();
    }

    // Gives the modal window only when it is the save's wait box; any other modal window, or none,
    // gives null.
    CSaveWaitDialog* Box() const { return dynamic_cast<CSaveWaitDialog*>(app->getModalWindow()); }

    PrivateDisplay display;
};

// A save into a named pipe without a reader, or into a full pipe the program was given (a
// standard output nobody drains), waits in a box while the windows go on: the dump goes
// on filling. The box's Cancel, Escape and the window manager's close each end the save:
// no error box, the window as it was, the named pipe still there, and nothing more
// written once a reader comes.
TEST_F(SaveAsInputTest, ASaveThatWaitsForItsReaderEndsByEveryWayOutOfItsBox)
{
    // 4 MiB keeps the dump loading while the save waits, so the test can show the dump goes on
    // filling.
    CHexfileWindow* child = Open(Image(0, 4 << 20, "kept.hex"));
    ASSERT_TRUE(child->IsLoading());
    const std::string fifo = scratch.File("fifo");
    // No process opens the FIFO for reading, so a writer to it has to wait.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    // Without close-on-exec, as a shell hands a standard output over; nobody reads it.
    int given[2];
    ASSERT_EQ(0, ::pipe(given));
    // The read end is non-blocking so that the drain loop below stops once the pipe is empty
    // instead of hanging.
    ASSERT_EQ(0, ::fcntl(given[0], F_SETFL, O_NONBLOCK));
    // Cancel is pressed with the real pointer; two of the four cases use it.
    const auto cancel = [&](CSaveWaitDialog& box) { return ClickWithPointer(*app, *FindButton(&box, "Cancel")); };
    const struct
    {
        const char* way;
        std::string path;
        std::function<int(CSaveWaitDialog&)> end;
    } cases[] = {
        {"Cancel", fifo, cancel},
        {"Escape", fifo,
         [&](CSaveWaitDialog& box) {
             return RunXdotool(*app, {"windowfocus", "--sync", std::to_string(box.id()), "key", "Escape"});
         }},
        {"the window manager's close", fifo, [&](CSaveWaitDialog& box) { return SendWindowManagerClose(*app, box); }},
        {"Cancel of a full pipe", "/dev/fd/" + std::to_string(given[1]), cancel},
    };
    // Collects any message box that opens, so the test can show that ending a save raises no error
    // box.
    MessageBoxCloser errors(*app);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.way);
        SaveAs(child, c.path, 0,
               [&]
               {
                   // The wait box must be shown before it is acted on. While it waits, the dump is
                   // allowed to finish loading.
                   RunUntil([&] { return Box() != nullptr && Box()->shown(); }, "the box of the waiting save shows");
                   if (child->IsLoading())
                       RunUntil([&] { return !child->IsLoading(); }, "the dump fills while the save waits");
                   ASSERT_NE(Box(), nullptr);
                   EXPECT_EQ(Box()->getTitle(), "Saving hex data");
                   // Each way out returns 0 on success: the pointer click, xdotool or the close
                   // message.
                   EXPECT_EQ(0, c.end(*Box()));
               });
        EXPECT_EQ(app->getModalWindow(), nullptr);
        EXPECT_TRUE(errors.Boxes().empty()) << errors.Boxes().front().title;
        EXPECT_EQ(child->getTitle(), "kept.hex");
        EXPECT_TRUE(std::filesystem::is_fifo(fifo));
        // The FIFO is the only entry in the scratch directory, so ending the save left no other
        // file behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1);
        // A reader that comes now gets nothing: the save has let go.
        const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        char byte;
        // Drains whatever the cancelled save had already pushed into the given pipe.
        while (::read(given[0], &byte, 1) == 1)
            continue;
        RunFor(300);
        // End of file on the FIFO shows the save no longer holds it open. On the given pipe, -1
        // means empty while the test's own write end is still open, so nothing more arrived during
        // the 300 ms.
        EXPECT_EQ(0, ::read(reader, &byte, 1));
        EXPECT_EQ(-1, ::read(given[0], &byte, 1));
        ::close(reader);
    }
    ::close(given[0]);
    ::close(given[1]);
}

// The edit dialog as it is when the given step runs, with the window's model.
class EditByteTest : public HexfileWindowTest
{
protected:
    void SetUp() override
    {
        HexfileWindowTest::SetUp();
        // Every edit test starts with the stored offset 0x20, so the dialog opens on the byte at
        // 0x20.
        app->reg().writeUnsignedEntry("SETTINGS", "LastEditOffset", 0x20);
    }

    // Runs the edit command; step acts on the open dialog.
    void EditByte(CHexfileWindow* child, std::function<void(CDlgEditByte&)> step)
    {
        // step is copied into the callback, and the callback runs inside the dialog's modal loop
        // that handle() opens.
        probe.Schedule(*app,
                       [this, step]
                       {
                           auto* dialog = dynamic_cast<CDlgEditByte*>(app->getModalWindow());
                           ASSERT_NE(dialog, nullptr) << "no edit dialog";
                           EXPECT_EQ(dialog->getTitle(), "Edit data byte");
                           step(*dialog);
                       });
        child->handle(nullptr, FXSEL(SEL_COMMAND, CHexfileWindow::ID_EDIT_BYTE), nullptr);
    }

    static void Accept(CDlgEditByte& dialog)
    {
        // Sends the accept command, as the dialog's accept button does.
        dialog.handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
    }

    // Reads the offset back from the registry, with 0 when none is stored.
    FXuint StoredOffset() { return app->reg().readUnsignedEntry("SETTINGS", "LastEditOffset", 0); }
};

TEST_F(EditByteTest, ShowsTheStoredOffsetsByteAndDumpsTheNewValue)
{
    CHexfileWindow* child = Open(Image(0, 0x100, "edit.hex"));
    const FXuchar old = child->GetHexfile()->GetByte(0x20);
    std::string hex;
    std::string decimal;
    EditByte(child,
             [&](CDlgEditByte& dialog)
             {
                 hex = dialog.GetHexField()->getText().text();
                 decimal = dialog.GetDecimalField()->getText().text();
                 SaveScreenshot(*app, "EditByteDialog");
                 EXPECT_TRUE(ButtonsInside(&dialog));
                 // The TRUE makes the field notify, which is what updates the decimal field: 0xa5
                 // is 165.
                 dialog.GetHexField()->setText("0xa5", TRUE);
                 EXPECT_EQ(dialog.GetDecimalField()->getText(), "165");
                 Accept(dialog);
             });
    EXPECT_EQ(hex, FXTextFieldWB::formatInt(old, 16).text());
    EXPECT_EQ(decimal, std::to_string(old));
    EXPECT_EQ(child->GetHexfile()->GetByte(0x20), 0xA5);
    EXPECT_EQ(StoredOffset(), 0x20u);
    // After the edit the window's text must equal a fresh dump of the changed model, so the dump
    // was redone with the new byte.
    EXPECT_EQ(TextOf(child), FreshDump(*child->GetHexfile())) << "the dump shows the new value";
    EXPECT_EQ(child->getTitle(), "*edit.hex") << "the edited image is in no file";
}

TEST_F(EditByteTest, ChangingTheOffsetShowsTheByteThere)
{
    CHexfileWindow* child = Open(Image(0, 0x100, "offset.hex"));
    const std::string before = TextOf(child);
    EditByte(child,
             [&](CDlgEditByte& dialog)
             {
                 // Notifying on the offset field updates the hex field and the slider to the byte
                 // at 0x30.
                 dialog.GetOffsetField()->setText("0x30", TRUE);
                 EXPECT_EQ(dialog.GetHexField()->getText(),
                           FXTextFieldWB::formatInt(child->GetHexfile()->GetByte(0x30), 16));
                 EXPECT_EQ(dialog.GetSlider()->getValue(), 0x30);
                 Accept(dialog);
             });
    // The byte shown is accepted as it is, so the text, the unsaved state and the blocks stay the
    // same; only the stored offset moves to 0x30.
    EXPECT_EQ(TextOf(child), before) << "accepting the shown byte changes nothing";
    EXPECT_FALSE(child->IsUnsaved());
    EXPECT_EQ(StoredOffset(), 0x30u);
}

TEST_F(EditByteTest, RefusesWhatIsOutOfRange)
{
    const struct
    {
        const char* offset;
        const char* hex;
        const char* message;
    } cases[] = {
        {"0x100", "0x12", "Offset address > Max address on hexfile"},
        {"0x", "0x12", "Offset address is not a number"},
        {"0x1FFFFFFFF", "0x12", "Offset address is not a number"},
        {"0x10", "0x100", "Value is not a number from 0 to 0xFF"},
        {"0x10", "", "Value is not a number from 0 to 0xFF"},
    };
    CHexfileWindow* child = Open(Image(0, 0x100, "refuse.hex"));
    const std::string before = TextOf(child);
    for (const auto& c : cases)
    {
        ShownWindow box;
        bool stillOpen = false;
        EditByte(child,
                 [&](CDlgEditByte& dialog)
                 {
                     dialog.GetOffsetField()->setText(c.offset, TRUE);
                     dialog.GetHexField()->setText(c.hex, TRUE);
                     // The refusal box opens inside Accept's handling, so the probe that closes it
                     // is scheduled before Accept is sent.
                     probe.Schedule(*app, [&] { CloseModal(*app, box); });
                     Accept(dialog);
                     // A refused accept leaves the dialog modal. It is then cancelled so the next
                     // case starts with a fresh dialog.
                     stillOpen = app->getModalWindow() == &dialog;
                     dialog.handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
                 });
        EXPECT_EQ(box.title, "Incorrect value") << c.offset << " " << c.hex;
        EXPECT_TRUE(HasLabel(box, c.message)) << c.offset << " " << c.hex;
        EXPECT_TRUE(stillOpen) << c.offset << " " << c.hex;
    }
    EXPECT_EQ(TextOf(child), before);
    EXPECT_FALSE(child->IsUnsaved());
    EXPECT_EQ(child->GetHexfile()->GetBlocks().size(), 1u);
    // Refused accepts store nothing: the offset is still the 0x20 set in SetUp.
    EXPECT_EQ(StoredOffset(), 0x20u);
}

TEST_F(EditByteTest, ByteInAGapAddsABlockAndTheDumpFollows)
{
    // A short gap shown line by line, and a long one shown as one line.
    for (const int64_t second : {int64_t{0x40}, int64_t{0x10000}})
    {
        auto* model = Image(0, 16, "gap.hex");
        // The first block covers 0x00 to 0x0F, so the stored offset 0x20 falls in the gap between
        // the two blocks.
        model->AddBlock(second, Pattern(16).data(), 16);
        CHexfileWindow* child = Open(model);
        std::string shown;
        EditByte(child,
                 [&](CDlgEditByte& dialog)
                 {
                     shown = dialog.GetHexField()->getText().text();
                     dialog.GetHexField()->setText("0x77", TRUE);
                     Accept(dialog);
                 });
        // A byte in a gap shows as 0x0, and writing it adds a block of its own, which makes three.
        EXPECT_EQ(shown, "0x0");
        EXPECT_EQ(model->GetBlocks().size(), 3u);
        EXPECT_EQ(model->GetByte(0x20), 0x77);
        EXPECT_EQ(TextOf(child), FreshDump(*model));
        EXPECT_TRUE(child->IsUnsaved());
        delete child;
    }
}

TEST_F(EditByteTest, LongSelectionIsCutShortInTheLabel)
{
    CHexfileWindow* child = Open(Image(0, 0x1000, "select.hex"));
    // Selects 5000 characters, far more than fits in the dialog's label.
    child->GetText()->setSelection(0, 5000);
    std::vector<std::string> labels;
    EditByte(child,
             [&](CDlgEditByte& dialog)
             {
                 CollectLabels(&dialog, labels);
                 dialog.handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
             });
    ASSERT_GE(labels.size(), 2u);
    // The first label is the selection's first 48 characters followed by "...". The second gives
    // the selection's start and end positions.
    EXPECT_EQ(labels[0], TextOf(child).substr(0, 48) + "...");
    EXPECT_EQ(labels[1], "0 5000");
}

// The optimise dialog on its own: defaults, modes and the checks on Accept.
class OptimizeDialogTest : public HexfileWindowTest
{
protected:
    // Runs the dialog with these fields and presses Accept, expecting that many
    // warning boxes (after which the dialog is cancelled); returns the boxes.
    std::vector<ShownWindow> Accept(CDlgOptimizeHexfile& dialog, const char* start, const char* end, size_t boxes,
                                    bool& accepted)
    {
        // One record per expected warning box. Script steps run in order, each once its condition
        // holds within the dialog's modal loops.
        std::vector<ShownWindow> shown(boxes);
        Script script(app.get());
        script.Then(
            "the optimise dialog", [&] { return app->getModalWindow() == &dialog; },
            [&]
            {
                // The fields are set without notifying, so only Accept's checks see the new
                // values.
                dialog.GetStartField()->setText(start);
                dialog.GetEndField()->setText(end);
                dialog.handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
            });
        for (ShownWindow& box : shown)
            script.Then(
                "a warning box", [&] { return dynamic_cast<FXMessageBox*>(app->getModalWindow()); },
                [&] { CloseModal(*app, box); });
        // A refused accept leaves the dialog open, so after the last warning the dialog is
        // cancelled. Otherwise execute() would not return.
        if (boxes > 0)
            script.Then(
                "the optimise dialog again", [&] { return app->getModalWindow() == &dialog; },
                [&] { dialog.handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr); });
        script.Start();
        // execute() runs the dialog modally and returns non-zero only when it was accepted. Done()
        // confirms that every scripted step ran.
        accepted = dialog.execute(PLACEMENT_OWNER) != 0;
        EXPECT_TRUE(script.Done());
        return shown;
    }
};

TEST_F(OptimizeDialogTest, OpensInCutValueModeWithUnsignedDefaults)
{
    // 0x8000FFFF is above 0x7FFFFFFF, so the end field must show it as an unsigned value.
    CDlgOptimizeHexfile dialog(window, 0x8000FFFF);
    EXPECT_TRUE(dialog.IsCutValue());
    EXPECT_FALSE(dialog.GetCutRangeButton()->getCheck());
    EXPECT_EQ(dialog.GetSearchValueField()->getText(), "0xFF");
    EXPECT_EQ(dialog.GetMinLengthField()->getText(), "8");
    EXPECT_EQ(dialog.GetStartField()->getText(), "0x0");
    EXPECT_EQ(dialog.GetEndField()->getText(), "0x8000FFFF");
    EXPECT_TRUE(dialog.GetSearchValueField()->isEnabled());
    EXPECT_FALSE(dialog.GetStartField()->isEnabled());
    // Switching to cut range checks the range button and swaps which fields are enabled: the
    // length field is turned off and the range fields on.
    dialog.handle(nullptr, FXSEL(SEL_COMMAND, CDlgOptimizeHexfile::ID_CUT_RANGE), nullptr);
    EXPECT_FALSE(dialog.IsCutValue());
    EXPECT_TRUE(dialog.GetCutRangeButton()->getCheck());
    EXPECT_FALSE(dialog.GetMinLengthField()->isEnabled());
    EXPECT_TRUE(dialog.GetEndField()->isEnabled());
}

TEST_F(OptimizeDialogTest, AcceptChecksTheRangeAlsoInCutValueMode)
{
    const struct
    {
        const char* start;
        const char* end;
        std::vector<std::string> boxes;
    } cases[] = {
        {"0x20", "0x10", {"Start address > End address"}},
        {"0x0", "0x80010000", {"End address > Max address on hexfile"}},
        {"0x90000000", "0x8FFFFFFF", {"Start address > End address", "End address > Max address on hexfile"}},
        {"0x", "0x10", {"Start address: not a number from 0 to 0xFFFFFFFF"}},
        {"0x80000000", "0x8000FFFF", {}},
    };
    for (const auto& c : cases)
    {
        CDlgOptimizeHexfile dialog(window, 0x8000FFFF);
        bool accepted = false;
        const std::vector<ShownWindow> boxes = Accept(dialog, c.start, c.end, c.boxes.size(), accepted);
        for (size_t i = 0; i < boxes.size(); ++i)
        {
            EXPECT_EQ(boxes[i].title, "Incorrect value");
            EXPECT_TRUE(HasLabel(boxes[i], c.boxes[i])) << c.start << " " << c.end << ": " << c.boxes[i];
        }
        EXPECT_EQ(accepted, c.boxes.empty()) << c.start << " " << c.end;
        if (accepted)
        {
            // The accepted case reads back the range entered and the untouched defaults: search
            // value 0xFF and minimum length 8.
            EXPECT_EQ(dialog.GetStartAddress(), 0x80000000u);
            EXPECT_EQ(dialog.GetEndAddress(), 0x8000FFFFu);
            EXPECT_EQ(dialog.GetSearchValue(), 0xFFu);
            EXPECT_EQ(dialog.GetMinLength(), 8u);
        }
    }
}

TEST_F(HexfileWindowTest, OptimizeShowsTheCopyInANewWindow)
{
    auto* source = new CHexfile;
    // Twelve bytes with eight 0xFF at offsets 2 to 9. Cutting 0xFF runs of at least 8 leaves bytes
    // 0 to 1 and 10 to 11, and so does cutting the range 2 to 9.
    const std::vector<uint8_t> bytes = {1, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 3, 4};
    source->AddBlock(0, bytes.data(), static_cast<uint32_t>(bytes.size()));
    source->SetFileName("image.hex");
    CHexfileWindow* child = Open(source);
    FXFont font(app.get(), "courier", 10);
    // The font is created on the display before the window is given it. The optimised copy must
    // show with the same font.
    font.create();
    child->setFont(&font);
    const std::string before = TextOf(child);

    // Cut value with the defaults, then cut range 2 to 9: the same two blocks.
    for (const bool range : {false, true})
    {
        probe.Schedule(*app,
                       [&]
                       {
                           auto* dialog = dynamic_cast<CDlgOptimizeHexfile*>(app->getModalWindow());
                           ASSERT_NE(dialog, nullptr) << "no optimise dialog";
                           if (!range)
                           {
                               SaveScreenshot(*app, "OptimizeDialog");
                               EXPECT_TRUE(ButtonsInside(dialog));
                           }
                           if (range)
                           {
                               // Cut-range mode is turned on before the range fields are filled,
                               // since those fields are enabled only in that mode.
                               dialog->handle(nullptr, FXSEL(SEL_COMMAND, CDlgOptimizeHexfile::ID_CUT_RANGE), nullptr);
                               dialog->GetStartField()->setText("2");
                               dialog->GetEndField()->setText("9");
                           }
                           dialog->handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
                       });
        // The optimise command blocks in the dialog's modal loop; once it returns, the copy is the
        // client's active child.
        child->handle(nullptr, FXSEL(SEL_COMMAND, CHexfileWindow::ID_OPTIMIZE), nullptr);
        auto* copy = dynamic_cast<CHexfileWindow*>(client->getActiveChild());
        ASSERT_NE(copy, nullptr);
        ASSERT_NE(copy, child);
        // In no file yet: marked.
        EXPECT_EQ(copy->getTitle(), "*imageOptimized.hex");
        EXPECT_TRUE(copy->IsUnsaved());
        EXPECT_EQ(copy->getFont(), &font);
        // One line of 12 bytes: gaps show as "--", the four unused columns as spaces, and in the
        // character column 01, 02, 03 and 04 show as '.' and the gaps as spaces.
        EXPECT_EQ(TextOf(copy), "00000000  01 02 -- -- -- -- -- --  -- -- 03 04             ..        ..    \n");
        if (!range)
            SaveScreenshot(*app, "HexfileWindowOptimized");
        delete copy;
    }
    EXPECT_EQ(child->getTitle(), "image.hex");
    EXPECT_FALSE(child->IsUnsaved());
    EXPECT_EQ(TextOf(child), before);
    // The source window keeps its title, its saved state, its text and its single block.
    EXPECT_EQ(child->GetHexfile()->GetBlocks().size(), 1u);
}

TEST_F(HexfileWindowTest, OptimizedCopyDumpsFromZeroInAlignedLines)
{
    auto* source = new CHexfile;
    const std::vector<uint8_t> bytes = Pattern(40);
    // The block starts at 0x13, which is not a multiple of 16, and the source's minimum address is
    // set there.
    source->AddBlock(0x13, bytes.data(), static_cast<uint32_t>(bytes.size()));
    source->SetMinAddress(0x13);
    source->SetFileName("odd.hex");
    CHexfileWindow* child = Open(source);
    probe.Schedule(*app,
                   [&]
                   {
                       auto* dialog = app->getModalWindow();
                       ASSERT_NE(dialog, nullptr) << "no optimise dialog";
                       dialog->handle(nullptr, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
                   });
    child->handle(nullptr, FXSEL(SEL_COMMAND, CHexfileWindow::ID_OPTIMIZE), nullptr);
    auto* copy = dynamic_cast<CHexfileWindow*>(client->getActiveChild());
    ASSERT_NE(copy, child);
    EXPECT_EQ(copy->GetHexfile()->GetMinAddress(), 0);
    const std::string text = TextOf(copy);
    EXPECT_EQ(text.substr(0, 8), "00000000");
    // line + 7 is the last digit of each line's 8-digit address. The last line's newline sets line
    // to text.size(), which ends the loop.
    for (size_t line = 0; line < text.size(); line = text.find('\n', line) + 1)
        EXPECT_EQ(text.substr(line + 7, 1), "0") << "every line starts at a multiple of 16: " << text.substr(line, 8);
}

// Write and verify run the programmer dialog over the window's image.
class HexfileProgrammingTest : public HexfileWindowTest
{
protected:
    // Runs command on the window, presses the dialog's action and waits for the end.
    int Program(CHexfileWindow* child, FXSelector command, FXSelector action, std::string& title)
    {
        // Stays -1 when the script never reaches the end of the operation.
        int result = -1;
        Script script(app.get());
        // Steps in order: press the action in the programmer dialog, wait until the progress
        // dialog stops running and take its result, close it, then cancel the programmer dialog so
        // the command returns.
        script
            .Then(
                "the programmer dialog", [&] { return dynamic_cast<CProgrammerWindow*>(app->getModalWindow()); },
                [&]
                {
                    auto* dialog = dynamic_cast<CProgrammerWindow*>(app->getModalWindow());
                    title = dialog->getTitle().text();
                    dialog->handle(dialog, FXSEL(SEL_COMMAND, action), nullptr);
                })
            .Then(
                "the end of the operation",
                [&]
                {
                    auto* progress = dynamic_cast<CProgressDialogEx*>(app->getModalWindow());
                    return progress && !progress->IsRunning();
                },
                [&]
                {
                    auto* progress = dynamic_cast<CProgressDialogEx*>(app->getModalWindow());
                    result = progress->GetResult();
                    progress->handle(progress, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
                })
            .Then(
                "the programmer dialog again", [&] { return dynamic_cast<CProgrammerWindow*>(app->getModalWindow()); },
                [&]
                {
                    auto* dialog = app->getModalWindow();
                    dialog->handle(dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
                });
        // The script is started before the command, because handle() does not return until the
        // programmer dialog's modal loop ends.
        script.Start();
        child->handle(nullptr, FXSEL(SEL_COMMAND, command), nullptr);
        EXPECT_TRUE(script.Done());
        return result;
    }

    // Serves the programmer's connection on a loopback address with a memory part of its own.
    SimGateway gateway;
};

TEST_F(HexfileProgrammingTest, WriteAndVerifyUseTheWindowsImage)
{
    gateway.SetMemoryPart("M95040");
    ASSERT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();
    app->SetIpAddress(gateway.Address().c_str());
    app->SetPort(gateway.Port());
    app->SetDeviceName("M95040");
    CHexfileWindow* child = Open(Image(0, 0x100, "write.hex"));

    std::string title;
    EXPECT_EQ(Program(child, CHexfileWindow::ID_WRITE_DATA, CProgrammerWindow::ID_WRITE, title), 0);
    EXPECT_EQ(title, "Write data to EEPROM");
    // The write must put all 0x100 of the window's bytes into the part's memory.
    EXPECT_TRUE(gateway.MemoryPart()->Peek(0, 0x100) == Pattern(0x100));

    EXPECT_EQ(Program(child, CHexfileWindow::ID_VERIFY_DATA, CProgrammerWindow::ID_VERIFY, title), 0);
    EXPECT_EQ(title, "Verify data");
    // Pattern gives 0x80 at address 0x80 (0x80 * 13 is 0x680, low byte 0x80), so presetting 0x00
    // there really changes the memory, and the verify must now fail.
    gateway.MemoryPart()->Preset(0x80, {0x00});
    EXPECT_NE(Program(child, CHexfileWindow::ID_VERIFY_DATA, CProgrammerWindow::ID_VERIFY, title), 0)
        << "a changed byte fails the verify";
}
} // namespace
