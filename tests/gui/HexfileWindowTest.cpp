// The hex-file window in a real MDI client: the dump filling in slices, the close
// paths, info and saving.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CHexfile.h"
#include "CHexfileWindow.h"
#include "CSpiApp.h"
#include "ChildProcess.h"
#include "ModalTestSupport.h"
#include "ScratchDirectory.h"
#include "WidgetTestSupport.h"

using namespace FX;

namespace
{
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
    auto* model = new CHexfile;
    const std::vector<uint8_t> bytes = Pattern(size);
    model->AddBlock(start, bytes.data(), static_cast<uint32_t>(size));
    model->SetMinAddress(start);
    model->SetFileName(name);
    return model;
}

int CountLines(const FXString& text)
{
    int lines = 0;
    for (FXint i = 0; i < text.length(); ++i)
        lines += text[i] == '\n';
    return lines;
}

class HexfileWindowTest : public ToolkitTest<CSpiApp>
{
protected:
    std::unique_ptr<CSpiApp> MakeApplication() override { return std::make_unique<CSpiApp>(false); }

    void SetUp() override
    {
        ToolkitTest<CSpiApp>::SetUp();
        client = new FXMDIClient(window, LAYOUT_FILL_X | LAYOUT_FILL_Y);
        window->resize(900, 600);
        window->create();
        window->show(PLACEMENT_SCREEN);
    }

    // As the main window opens one: created and made the active child.
    CHexfileWindow* Open(CHexfile* model)
    {
        auto* child = new CHexfileWindow(model, client, app->GetIcon(AppIcon::SmallWindow), nullptr);
        child->create();
        client->setActiveChild(child);
        return child;
    }

    // Runs the event loop until done() holds; fails naming what did not happen.
    void RunUntil(const std::function<bool()>& done, const char* what, int seconds = 60)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "timed out waiting until " << what;
            app->runOneEvent(FALSE);
        }
    }

    void RunFor(int milliseconds)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end)
            app->runOneEvent(FALSE);
    }

    bool IsOpen(CHexfileWindow* child) const
    {
        for (FXWindow* c = client->getFirst(); c; c = c->getNext())
            if (c == child)
                return true;
        return false;
    }

    // Sends a command as the user would, answering the modal box it opens.
    ShownWindow CommandWithBox(FXObject* receiver, FXSelector command)
    {
        ShownWindow shown;
        probe.Schedule(*app, [&] { CloseModal(*app, shown); });
        receiver->handle(nullptr, FXSEL(SEL_COMMAND, command), nullptr);
        return shown;
    }

    FXMDIClient* client = nullptr;
    TimerProbe probe;
};

TEST_F(HexfileWindowTest, SmallImageShowsAllItsLinesAtOnce)
{
    CHexfileWindow* child = Open(Image(0, 1000, "small.hex"));
    EXPECT_EQ(CountLines(child->GetText()->getText()), 63);
    EXPECT_EQ(std::string(child->GetText()->getText().text()), child->GetHexfile()->Dump(16, 0, 999));
    EXPECT_EQ(child->getTitle(), "small.hex");
    EXPECT_FALSE(child->IsLoading());
    EXPECT_FALSE(app->hasTimeout(child, CHexfileWindow::ID_TIMEOUT_LOAD));

    CHexfileWindow* empty = Open(new CHexfile);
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
        EXPECT_EQ(CountLines(child->GetText()->getText()), 16000);
        EXPECT_EQ(child->getTitle(), "large.hex Loading in progress");
        EXPECT_TRUE(child->IsLoading());
        if (bytesPerLine == 16)
            SaveScreenshot(*app, "HexfileWindowLoading");
        RunUntil([&] { return !child->IsLoading(); }, "the dump is complete");
        EXPECT_EQ(child->getTitle(), "large.hex");
        EXPECT_TRUE(std::string(child->GetText()->getText().text()) ==
                    child->GetHexfile()->Dump(bytesPerLine, 0x10000, 0x10000 + (1 << 20) - 1))
            << "the dump at " << bytesPerLine << " bytes per line differs from the model's";
        EXPECT_FALSE(app->hasTimeout(child, CHexfileWindow::ID_TIMEOUT_LOAD));
        delete child;
    }
}

TEST_F(HexfileWindowTest, EveryCloseIsRefusedWhileLoadingAndWorksAfterwards)
{
    CHexfileWindow* child = Open(Image(0, 4 << 20, "closing.hex"));
    ASSERT_TRUE(child->IsLoading());
    // The title bar's close box, Window->Close through the client, and the
    // close box in the menu bar of a maximised child.
    const std::vector<std::pair<FXObject*, FXSelector>> closes = {
        {child, FXMDIChild::ID_MDI_CLOSE}, {client, FXMDIChild::ID_MDI_CLOSE}, {client, FXMDIChild::ID_MDI_MENUCLOSE}};
    for (const auto& [receiver, command] : closes)
    {
        const ShownWindow box = CommandWithBox(receiver, command);
        EXPECT_EQ(box.title, "Window can't close");
        EXPECT_TRUE(HasLabel(box, "Loading of hexfile in progress!"));
        ASSERT_TRUE(IsOpen(child));
    }
    RunUntil([&] { return !child->IsLoading(); }, "the dump is complete");
    client->handle(nullptr, FXSEL(SEL_COMMAND, FXMDIChild::ID_MDI_MENUCLOSE), nullptr);
    EXPECT_FALSE(IsOpen(child));
}

TEST_F(HexfileWindowTest, WindowDeletedWhileLoadingGetsNoMoreSlices)
{
    CHexfileWindow* child = Open(Image(0, 4 << 20, "deleted.hex"));
    ASSERT_TRUE(child->IsLoading());
    RunFor(150);
    ASSERT_TRUE(child->IsLoading());
    delete child;
    RunFor(300);
    // A window still loading when the program quits goes with the application.
    Open(Image(0, 4 << 20, "quit.hex"));
}

TEST_F(HexfileWindowTest, SparseAndTopOfMemoryImagesOpenAtOnceAndClose)
{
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
    CHexfileWindow* top = Open(Image(0xFFFFFFF0, 16, "top.s19"));
    EXPECT_FALSE(top->IsLoading());
    EXPECT_EQ(std::string(top->GetText()->getText().text()), top->GetHexfile()->Dump(32, 0xFFFFFFF0, 0xFFFFFFFF));
    top->handle(nullptr, FXSEL(SEL_COMMAND, FXMDIChild::ID_MDI_CLOSE), nullptr);
    EXPECT_FALSE(IsOpen(top));
}

TEST_F(HexfileWindowTest, InfoShowsTheTextLiterally)
{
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
        probe.Schedule(*app,
                       [&, path, pattern, then]
                       {
                           if (then)
                               probe.Schedule(*app, then);
                           auto* dialog = dynamic_cast<FXFileDialog*>(app->getModalWindow());
                           ASSERT_NE(dialog, nullptr) << "no save dialog";
                           EXPECT_EQ(dialog->getTitle(), "Save hex data as");
                           dialog->setFilename(path.c_str());
                           dialog->setCurrentPattern(pattern);
                           app->stopModal(dialog, TRUE);
                       });
        child->handle(nullptr, FXSEL(SEL_COMMAND, CHexfileWindow::ID_SAVE_AS), nullptr);
    }

    ScratchDirectory scratch;
};

TEST_F(SaveAsTest, EveryFormatReadsBackIntoTheSameBytes)
{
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
        SaveAs(child, path, c.pattern);
        EXPECT_EQ(child->getTitle(), path.c_str());
        std::vector<std::string> argv = {"/usr/bin/srec_cat", path};
        argv.insert(argv.end(), c.srecArgs.begin(), c.srecArgs.end());
        const std::string back = scratch.File(std::string(c.name) + ".back");
        argv.insert(argv.end(), {"-o", back, "-binary"});
        const ProcessResult result = RunProcess(argv);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(ReadBytes(back), expected) << c.name;
    }
}

TEST_F(SaveAsTest, UnwritablePathShowsTheErrorAndKeepsTheTitle)
{
    CHexfileWindow* child = Open(Image(0, 16, "kept.hex"));
    ShownWindow box;
    // Not even root may create a file there.
    const std::string path = "/proc/out.hex";
    SaveAs(child, path, 0, [&] { CloseModal(*app, box); });
    EXPECT_EQ(box.title, "File-Error");
    EXPECT_TRUE(HasLabel(box, "File <" + path + "> could not be opened."));
    EXPECT_EQ(std::string(child->getTitle().text()), "kept.hex");
}

TEST_F(SaveAsTest, NonAsciiNameIsCreatedAndShownAsChosen)
{
    CHexfileWindow* child = Open(Image(0, 16, "plain.hex"));
    const std::string path = scratch.File("Pr\xC3\xBC"
                                          "fung\xE2\x82\xAC.hex");
    SaveAs(child, path, 0);
    EXPECT_EQ(0, ::access(path.c_str(), R_OK));
    EXPECT_NE(0, ::access(scratch
                              .File("Pr\xFC"
                                    "fung")
                              .c_str(),
                          F_OK));
    EXPECT_EQ(child->getTitle(), path.c_str());
    SaveScreenshot(*app, "HexfileWindowUtf8Title");
}
} // namespace
