// The programmer dialog and its progress dialog against the simulated gateway, driven
// with toolkit messages from inside their modal loops.

#include "CGettextDomain.h"
#include "CHexProgrammer.h"
#include "CHexfile.h"
#include "CProgrammerInfo.h"
#include "CProgrammerWindow.h"
#include "CProgressDialogEx.h"
#include "CProgressRelay.h"
#include "CEEPromTypes.h"
#include "CSpiApp.h"
#include "GatewayTestSupport.h"
#include "ModalTestSupport.h"
#include "SimGateway.h"
#include "WidgetTestSupport.h"

#include <fxkeys.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace FX;
using ::testing::HasSubstr;
using ::testing::Not;

namespace
{
using Clock = std::chrono::steady_clock;

// The text field that follows the label with this text, or leads the frame that follows it.
FXTextField* FieldAfter(FXWindow* root, const char* label)
{
    // Walks the children in order and checks each one before descending into it, so the first
    // match in a depth-first, pre-order walk wins. A matching label that is followed neither by a
    // field nor by a frame whose first child is a field does not stop the search.
    for (FXWindow* child = root->getFirst(); child; child = child->getNext())
    {
        // The text must equal the label exactly, colon included: "Value:" carries one, "Read
        // start" does not. The label also needs a next sibling, because both lines below
        // dereference it.
        if (auto* text = dynamic_cast<FXLabel*>(child); text && text->getText() == label && child->getNext())
        {
            if (auto* field = dynamic_cast<FXTextField*>(child->getNext()))
                return field;
            // Only the frame's first child is looked at; a field deeper in the frame is found only
            // by the recursion, and only if a label of its own leads it.
            if (auto* field = dynamic_cast<FXTextField*>(child->getNext()->getFirst()))
                return field;
        }
        // Returns nullptr when no window below root matches, and the caller's assertion then names
        // the label.
        if (FXTextField* found = FieldAfter(child, label))
            return found;
    }
    return nullptr;
}

// The texts of the labels below root that are not buttons.
void CollectTexts(FXWindow* root, std::vector<std::string>& texts)
{
    // Pre-order like FieldAfter, so the texts come in widget order; InputErrorBoxes relies on that
    // order when it compares boxes.
    for (FXWindow* child = root->getFirst(); child; child = child->getNext())
    {
        // FXButton derives from FXLabel, so the second cast is what keeps button captions such as
        // "OK" out. Labels with empty text are skipped too.
        if (auto* label = dynamic_cast<FXLabel*>(child);
            label && !dynamic_cast<FXButton*>(child) && !label->getText().empty())
            texts.emplace_back(label->getText().text());
        CollectTexts(child, texts);
    }
}

// Types into the field as the user does, so that the bound value follows.
void Type(FXWindow* root, const char* label, const char* text)
{
    // A missing field fails the assertion, which returns from Type only; the test goes on without
    // the typed value.
    FXTextField* field = FieldAfter(root, label);
    ASSERT_NE(nullptr, field) << label;
    // With notify TRUE the field sends its command message to its target, as a keystroke would, so
    // the dialog's bound variable takes the new text. Without it only the shown text would change.
    field->setText(text, TRUE);
}

// Without the i / 256 term the bytes would repeat every 256, because 131 × 256 is a multiple of
// 256. With seed 7: byte 0 is 7, byte 1 is 138, and byte 256 is 8 rather than 7. Seeds that differ
// by one give contents that differ in every byte.
std::vector<uint8_t> Pattern(size_t size, unsigned seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>((i * 131 + seed + i / 256) & 0xFF);
    return bytes;
}

// One block of the bytes starting at start; the caller keeps ownership of the returned image.
std::unique_ptr<CHexfile> Image(int64_t start, const std::vector<uint8_t>& bytes)
{
    auto image = std::make_unique<CHexfile>();
    image->AddBlock(start, bytes.data(), static_cast<uint32_t>(bytes.size()));
    return image;
}

// The SPI opcodes the gateway received, one per DATA REQ.
std::vector<uint8_t> Opcodes(const SimGateway& gateway)
{
    // Keeps the order of arrival and skips requests without data, so every entry is the first data
    // byte of one request.
    std::vector<uint8_t> opcodes;
    for (const SimTelegram& telegram : gateway.Received())
        if (telegram.command == SimCommand::kSpiDataReq && !telegram.data.empty())
            opcodes.push_back(telegram.data[0]);
    return opcodes;
}

// What a progress dialog showed when its operation was over.
struct Outcome
{
    // The button's caption at the first look after the progress dialog became modal, while the
    // operation is expected to still run.
    std::string runningCaption;
    std::string finalCaption;
    std::string message;
    FXuint total = 0;
    FXuint progress = 0;
    // Starts at kNoResult, so an outcome whose end was never recorded stays distinct from success
    // (0) and from every error code.
    int result = CProgressDialogEx::kNoResult;
};

class ProgrammerDialogTest : public ToolkitTest<CSpiApp>
{
protected:
    // Each test gets a fresh application from this factory, which ToolkitTest uses.
    std::unique_ptr<CSpiApp> MakeApplication() override { return std::make_unique<CSpiApp>(false); }

    void SetUp() override
    {
        // The base has to run first, because the script is built on the application the base
        // provides.
        ToolkitTest<CSpiApp>::SetUp();
        script = std::make_unique<Script>(app.get());
    }

    void TearDown() override
    {
        // In the reverse order of SetUp: the script goes while the application it was given still
        // exists.
        script.reset();
        ToolkitTest<CSpiApp>::TearDown();
    }

    // Returns the simulated part, so that a test can preset contents before the run and peek at
    // them afterwards.
    SimMemoryPart& StartGateway(const char* part, SimPageMode pageMode = SimPageMode::Standard)
    {
        return StartGatewayFor(*app, gateway, part, pageMode);
    }

    // The dialog is created here but not shown; Run shows it modally. A null image is what the
    // clear tests pass.
    CProgrammerWindow* NewDialog(CHexfile* image, ProgrammerMode mode)
    {
        dialog = new CProgrammerWindow(window, image, mode);
        dialog->create();
        return dialog;
    }

    // Presses the action of mode, answers count "Input error" boxes and closes the dialog;
    // the texts of the boxes.
    std::vector<std::string> InputErrorBoxes(ProgrammerMode mode, size_t count)
    {
        // Indexed by mode, so the order here has to follow the values of ProgrammerMode.
        static const FXSelector actions[] = {CProgrammerWindow::ID_READ, CProgrammerWindow::ID_WRITE,
                                             CProgrammerWindow::ID_CLEAR, CProgrammerWindow::ID_VERIFY};
        std::vector<std::string> shown;
        PressAction(actions[mode]);
        // One step per expected box, each waiting for a message box to be modal. When fewer boxes
        // come, a step times out and Run returns false, which the expectation below reports.
        for (size_t i = 0; i < count; ++i)
            script->Then(
                "an input error box", [this] { return dynamic_cast<FXMessageBox*>(app->getModalWindow()); },
                [this, &shown]
                {
                    // The step's condition has just found the box, so the cast cannot be null
                    // here.
                    auto* box = dynamic_cast<FXMessageBox*>(app->getModalWindow());
                    EXPECT_STREQ("Input error", box->getTitle().text());
                    CollectTexts(box, shown);
                    // Ends the box's modal loop as a click on OK would, and the program then goes
                    // on to its next check or back to the dialog.
                    app->stopModal(box, MBOX_CLICKED_OK);
                });
        CloseDialog();
        EXPECT_TRUE(Run());
        return shown;
    }

    // Null whenever the modal window is anything else, so it also tells whether the progress
    // dialog is up at all.
    CProgressDialogEx* Progress() const { return dynamic_cast<CProgressDialogEx*>(app->getModalWindow()); }
    // False before NewDialog, and also while a progress dialog or a message box runs modally on
    // top of the dialog.
    bool DialogIsModal() const { return dialog && app->getModalWindow() == dialog; }

    // Presses the dialog's action button once it runs modally.
    void PressAction(FXSelector id)
    {
        // Sends the command straight to the dialog's handler, which is what the action button's
        // click delivers, without moving a pointer.
        script->Then(
            "the programmer dialog", [this] { return DialogIsModal(); },
            [this, id] { dialog->handle(dialog, FXSEL(SEL_COMMAND, id), nullptr); });
    }

    // Waits for the running operation's end, records it and presses "&Accept".
    void AcceptWhenOver(Outcome& outcome)
    {
        // Looks as soon as the progress dialog is modal, so runningCaption shows the running state
        // only if the operation has not ended by then. The write test delays the OPEN reply for
        // this reason.
        script->Then(
            "the progress dialog", [this] { return Progress() != nullptr; },
            [this, &outcome] { outcome.runningCaption = Progress()->GetButton()->getText().text(); });
        // Takes every value before sending ID_CANCEL, because that message ends the progress
        // dialog and its values go with it.
        script->Then(
            "the end of the operation", [this] { return Progress() && !Progress()->IsRunning(); },
            [this, &outcome]
            {
                CProgressDialogEx* progress = Progress();
                outcome.finalCaption = progress->GetButton()->getText().text();
                outcome.message = progress->getMessage().text();
                outcome.total = progress->getTotal();
                outcome.progress = progress->getProgress();
                outcome.result = progress->GetResult();
                progress->handle(progress, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
            });
    }

    // "&Close" once the programmer dialog is back.
    void CloseDialog()
    {
        script->Then(
            "the programmer dialog again", [this] { return DialogIsModal(); },
            [this] { dialog->handle(dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr); });
    }

    // Runs the programmer dialog through the script; false when a step timed out.
    bool Run()
    {
        // Started before execute, because execute does not return until the dialog's modal loop
        // ends; all steps run inside that loop.
        script->Start();
        dialog->execute(PLACEMENT_OWNER);
        // False when a step's condition never held within its deadline.
        return script->Done();
    }

    // Runs an operation that needs no further input and records its outcome.
    Outcome RunOperation(FXSelector id)
    {
        // The steps are queued in the order they must happen: press the action, accept the end,
        // and close the dialog that is then modal again.
        Outcome outcome;
        PressAction(id);
        AcceptWhenOver(outcome);
        CloseDialog();
        EXPECT_TRUE(Run());
        return outcome;
    }

    // Runs a read and records its outcome: "&Accept" after a read closes the programmer
    // dialog as well, whatever the outcome, so no "&Close" is needed.
    Outcome RunRead()
    {
        // A queued close step here would wait for a dialog that never becomes modal again, and
        // would time out.
        Outcome outcome;
        PressAction(CProgrammerWindow::ID_READ);
        AcceptWhenOver(outcome);
        EXPECT_TRUE(Run());
        return outcome;
    }

    // Lives for the whole test, so Received and Peek still work after the dialog is gone.
    SimGateway gateway;
    std::unique_ptr<Script> script;
    // Points at the dialog most recently made by NewDialog; DialogIsModal compares it with the
    // modal window.
    CProgrammerWindow* dialog = nullptr; // the application deletes it
};

TEST_F(ProgrammerDialogTest, WriteThenVerifyFillsThePartAndReportsThePhaseTimes)
{
    StartGateway("M25P80");
    // An unusual baud rate, so that the registry check below can only pass if this value was
    // stored.
    app->SetBaudrate(1234567);
    app->SetEraseType(ERASE_TYPE_AUTOMATIC);
    // A slow OPEN keeps the operation running until the first look at the dialog.
    gateway.InjectFault(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kOpen),
                        SimFault{SimFaultKind::LateReply, std::chrono::milliseconds(300)});
    // 0x10000 bytes, which is 65536; the expected total below is the same size.
    const std::vector<uint8_t> bytes = Pattern(0x10000, 7);
    auto image = Image(0, bytes);
    NewDialog(image.get(), PROGRAMMER_MODE_WRITE);
    // Taken before the run, so the values shown in the panel can be compared with what the gateway
    // received.
    const CProgrammerInfo& panel = *dialog->GetProgrammerInfo();

    const Outcome outcome = RunOperation(CProgrammerWindow::ID_WRITE);

    EXPECT_EQ("Cancel", outcome.runningCaption);
    EXPECT_EQ("Accept", outcome.finalCaption);
    EXPECT_EQ(0, outcome.result) << outcome.message;
    for (const char* phase : {"Erase time: ", "Write time: ", "Verify time: ", "Sum time: "})
        EXPECT_THAT(outcome.message, HasSubstr(phase));
    // The spelling follows the program's message text, because HasSubstr matches it letter for
    // letter.
    EXPECT_THAT(outcome.message, Not(HasSubstr("Error occured")));
    EXPECT_EQ(0x10000u, outcome.total);
    EXPECT_EQ(outcome.total, outcome.progress) << "the bar ends full after write and verify";
    // Every byte of the image has to be in the part from address 0.
    EXPECT_TRUE(gateway.MemoryPart()->Peek(0, bytes.size()) == bytes);
    // The four values shown in the panel, compared as one struct with the last SPI settings the
    // gateway received.
    const SimSpiGlobals used{static_cast<uint32_t>(panel.GetBaudrate()), panel.GetSignalLevel(), panel.GetVoltage(),
                             panel.GetClockMode()};
    EXPECT_EQ(used, gateway.LastSpiGlobals());
    // The defaults (0, -1, "") are values the settings cannot take here, so a missing entry fails
    // the check instead of passing by chance.
    EXPECT_EQ(1234567, app->reg().readIntEntry("SETTINGS", "SPIBaudrate", 0));
    EXPECT_EQ(panel.GetClockMode(), app->reg().readIntEntry("SETTINGS", "SPIClockMode", -1));
    EXPECT_EQ(panel.GetSignalLevel(), app->reg().readIntEntry("SETTINGS", "SPILevel", -1));
    EXPECT_STREQ(gateway.Address().c_str(), app->reg().readStringEntry("SETTINGS", "ipaddress", ""));
    EXPECT_STREQ("M25P80", app->reg().readStringEntry("SETTINGS", "device", ""));
}

TEST_F(ProgrammerDialogTest, StoppedGatewayReportsTheConnectionError)
{
    StartGateway("M95128");
    // Stopped after it was started, so the part exists but nothing answers a connection.
    gateway.Stop();
    auto image = Image(0, Pattern(64, 1));
    NewDialog(image.get(), PROGRAMMER_MODE_VERIFY);

    const Outcome outcome = RunOperation(CProgrammerWindow::ID_VERIFY);

    EXPECT_NE(0, outcome.result);
    // Whatever the code is, the message must name that very code's text.
    EXPECT_THAT(outcome.message, HasSubstr("Error occured: " + CHexProgrammer::ErrorText(outcome.result)));
    EXPECT_EQ("Accept", outcome.finalCaption);
}

TEST_F(ProgrammerDialogTest, ReadHandsBackTheRangeAndClosesTheDialog)
{
    SimMemoryPart& part = StartGateway("M95128");
    const std::vector<uint8_t> contents = Pattern(part.Size(), 3);
    // Fills the whole part, so any address the read returns can be checked against it.
    part.Preset(0, contents);
    CHexfile image;
    NewDialog(&image, PROGRAMMER_MODE_READ);
    // Both ends are inclusive: 0x123 to 0x2fff is 0x2edd bytes, 11997 in all.
    Type(dialog, "Read start", "0x123");
    Type(dialog, "Read end", "0x2fff");

    const Outcome outcome = RunRead();

    EXPECT_EQ(0, outcome.result) << outcome.message;
    ASSERT_EQ(1u, image.GetBlocks().size());
    // The one block the read put into the caller's image.
    const CHexBlock& block = *image.GetBlocks().front();
    EXPECT_EQ(0x123, block.GetStart());
    EXPECT_EQ(0x2fff, block.GetEnd());
    std::vector<uint8_t> read;
    for (int64_t address = 0x123; address <= 0x2fff; ++address)
        read.push_back(image.GetByte(address));
    // The end iterator lies one past 0x2fff, which gives the same 11997 bytes.
    EXPECT_TRUE(read == std::vector<uint8_t>(contents.begin() + 0x123, contents.begin() + 0x3000));
}

TEST_F(ProgrammerDialogTest, VerifyAgainstOtherContentsFailsWithoutWriting)
{
    SimMemoryPart& part = StartGateway("M25P80");
    // Seeds 1 and 2 differ in every byte, so the verify fails at its first byte.
    part.Preset(0, Pattern(0x800, 1));
    auto image = Image(0, Pattern(0x800, 2));
    NewDialog(image.get(), PROGRAMMER_MODE_VERIFY);

    const Outcome outcome = RunOperation(CProgrammerWindow::ID_VERIFY);

    EXPECT_EQ(PROGRAMMER_VERIFY_FAILED, outcome.result);
    EXPECT_THAT(outcome.message, HasSubstr("Verify of written data failed."));
    const std::vector<uint8_t> opcodes = Opcodes(gateway);
    // None of these opcodes may appear in the requests: the verify only reads.
    for (const uint8_t command : {0x02, 0x06, 0xC7, 0xD8})
        EXPECT_EQ(0, std::count(opcodes.begin(), opcodes.end(), command)) << "opcode " << int(command);
    // The part still holds exactly what was preset.
    EXPECT_TRUE(part.Peek(0, 0x800) == Pattern(0x800, 1));
}

TEST_F(ProgrammerDialogTest, FullEraseSendsOnlyTheChipErase)
{
    SimMemoryPart& part = StartGateway("M25P80");
    app->SetEraseType(ERASE_TYPE_FULL);
    // Data that is not 0xFF, so that the all-0xFF check below proves the erase reached it.
    part.Preset(0x1000, Pattern(0x1000, 5));
    NewDialog(nullptr, PROGRAMMER_MODE_CLEAR);
    // The panel has to take the erase type that the application was given.
    ASSERT_EQ(ERASE_TYPE_FULL, dialog->GetProgrammerInfo()->GetEraseType());

    const Outcome outcome = RunOperation(CProgrammerWindow::ID_CLEAR);

    EXPECT_EQ(0, outcome.result) << outcome.message;
    const std::vector<uint8_t> opcodes = Opcodes(gateway);
    // Exactly one of this opcode, and none of the two counted below.
    EXPECT_EQ(1, std::count(opcodes.begin(), opcodes.end(), 0xC7));
    for (const uint8_t command : {0x02, 0xD8})
        EXPECT_EQ(0, std::count(opcodes.begin(), opcodes.end(), command)) << "opcode " << int(command);
    const std::vector<uint8_t> contents = part.Contents();
    EXPECT_TRUE(std::all_of(contents.begin(), contents.end(), [](uint8_t b) { return b == 0xFF; }));
}

TEST_F(ProgrammerDialogTest, FillValueWritesItsLowByteEverywhere)
{
    SimMemoryPart& part = StartGateway("M95128");
    part.Preset(0, Pattern(part.Size(), 9));
    NewDialog(nullptr, PROGRAMMER_MODE_CLEAR);
    // For this type the panel offers the fill value without any SetEraseType call.
    ASSERT_EQ(ERASE_TYPE_VALUE, dialog->GetProgrammerInfo()->GetEraseType());
    // Typed wider than a byte: 0x1a5 & 0xFF is 0xA5, the only value the part may hold afterwards.
    Type(dialog, "Value:", "0x1a5");

    const Outcome outcome = RunOperation(CProgrammerWindow::ID_CLEAR);

    EXPECT_EQ(0, outcome.result) << outcome.message;
    const std::vector<uint8_t> contents = part.Contents();
    // 16384 bytes, 0x4000, the same size whose end address the refusal cases reject.
    EXPECT_EQ(16384u, contents.size());
    EXPECT_TRUE(std::all_of(contents.begin(), contents.end(), [](uint8_t b) { return b == 0xA5; }));
}

// A DataFlash holds its type's number of pages of the size its page mode gives them.
struct PageModeCase
{
    const char* name;
    SimPageMode mode;
    // The part size this mode gives; the test checks it before relying on it.
    size_t bytes;
};

class DataFlashWholeMemoryTest : public ProgrammerDialogTest, public ::testing::WithParamInterface<PageModeCase>
{
};

TEST_P(DataFlashWholeMemoryTest, ReadOfTheDefaultRangeHoldsEveryByteOfThePart)
{
    SimMemoryPart& part = StartGateway("AT45DB041D", GetParam().mode);
    // Stops the test if the simulated part does not have the size the case expects.
    ASSERT_EQ(GetParam().bytes, part.Size());
    const std::vector<uint8_t> contents = Pattern(part.Size(), 4);
    part.Preset(0, contents);
    CHexfile image;
    NewDialog(&image, PROGRAMMER_MODE_READ);
    ASSERT_EQ(0u, dialog->GetProgrammerInfo()->GetReadStart());
    // The same default end, 524287, in both modes, although in the standard mode the part holds
    // 540672 bytes, 2048 pages of 264 bytes, against 2048 of 256.
    ASSERT_EQ(524287u, dialog->GetProgrammerInfo()->GetReadEnd()) << "the default range is the type's size";

    const Outcome outcome = RunRead();

    EXPECT_EQ(0, outcome.result) << outcome.message;
    ASSERT_EQ(1u, image.GetBlocks().size());
    const CHexBlock& block = *image.GetBlocks().front();
    EXPECT_EQ(0, block.GetStart());
    // The whole part comes back in both modes, including the 16384 bytes above the default end in
    // the standard mode.
    ASSERT_EQ(GetParam().bytes, block.GetLength());
    EXPECT_TRUE(std::equal(contents.begin(), contents.end(), block.GetData()));
}

TEST_P(DataFlashWholeMemoryTest, FillValueCoversEveryByteOfThePart)
{
    SimMemoryPart& part = StartGateway("AT45DB041D", GetParam().mode);
    part.Preset(0, Pattern(part.Size(), 6));
    // "write value" is what a clear offers for a type without chip erase.
    CEEPromType noChipErase = *app->GetEEPromTypes().Find("AT45DB041D");
    noChipErase.name = "AT45DB041D-NOBULK";
    noChipErase.bulkErase = false;
    noChipErase.bulkEraseTime = -1;
    // Registered under the copy's new name and then selected; the panel reads the type when
    // NewDialog creates it.
    app->GetEEPromTypes().GetTypes()[noChipErase.name] = std::make_unique<CEEPromType>(noChipErase);
    app->SetDeviceName(noChipErase.name.c_str());
    NewDialog(nullptr, PROGRAMMER_MODE_CLEAR);
    ASSERT_EQ(ERASE_TYPE_VALUE, dialog->GetProgrammerInfo()->GetEraseType());
    Type(dialog, "Value:", "0x5a");

    const Outcome outcome = RunOperation(CProgrammerWindow::ID_CLEAR);

    EXPECT_EQ(0, outcome.result) << outcome.message;
    // Every byte of the part, whichever size its mode gives it.
    EXPECT_TRUE(part.Contents() == std::vector<uint8_t>(GetParam().bytes, 0x5A));
}

// The third argument turns each case's name into the test's name.
INSTANTIATE_TEST_SUITE_P(Modes, DataFlashWholeMemoryTest,
                         ::testing::Values(PageModeCase{"Standard", SimPageMode::Standard, 540672},
                                           PageModeCase{"PowerOfTwo", SimPageMode::PowerOfTwo, 524288}),
                         [](const ::testing::TestParamInfo<PageModeCase>& info) { return info.param.name; });

// The most address space the process has had (VmPeak), in KiB.
long PeakAddressSpaceKiB()
{
    // The file is read word by word: each key is compared, and the rest of its line is skipped.
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key)
    {
        long kib = 0;
        // Once the key matches, the number follows it in KiB. If that number cannot be read, the
        // stream fails and the loop ends.
        if (key == "VmPeak:" && status >> kib)
            return kib;
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    ADD_FAILURE() << "no VmPeak in /proc/self/status";
    // Returns 0 after the failure, so the caller's difference can still be computed.
    return 0;
}

// A catalogue entry of a memory the program cannot hold: size 0 with four address bytes
// stands for 4 GiB.
struct OversizedCase
{
    const char* name;
    ProgrammerMode mode;
    const char* record;    // a clear offers "write value" for a type without chip erase
    // Checked only in the clear cases, before the run.
    int eraseType;         // the one the panel offers
    const char* readStart; // null: the default range, the whole memory
    const char* readEnd;
};

class OversizedTypeTest : public ProgrammerDialogTest, public ::testing::WithParamInterface<OversizedCase>
{
};

TEST_P(OversizedTypeTest, IsRefusedByTheEngineBeforeAnythingIsAllocated)
{
    // Every case uses the same type, named HUGE, registered on top of the default catalogue
    // record.
    const OversizedCase& param = GetParam();
    StartGateway("M25P80");
    CEEPromType huge = CEEPromTypesFile::DefaultRecord();
    // Parses the case's catalogue line into the record; a line it cannot parse stops the test.
    ASSERT_TRUE(TypeFromString(huge, param.record));
    app->GetEEPromTypes().GetTypes()["HUGE"] = std::make_unique<CEEPromType>(huge);
    app->SetDeviceName("HUGE");
    CHexfile image;
    // Only a read is given an image, and the refusal must leave that image without blocks.
    NewDialog(param.mode == PROGRAMMER_MODE_READ ? &image : nullptr, param.mode);
    if (param.mode == PROGRAMMER_MODE_CLEAR)
    {
        ASSERT_EQ(param.eraseType, dialog->GetProgrammerInfo()->GetEraseType());
    }
    if (param.readStart)
    {
        Type(dialog, "Read start", param.readStart);
        Type(dialog, "Read end", param.readEnd);
    }
    // Measured just before the run, so the dialog's own windows do not count toward the
    // difference.
    const long peakBefore = PeakAddressSpaceKiB();

    const Outcome outcome = param.mode == PROGRAMMER_MODE_READ ? RunRead() : RunOperation(CProgrammerWindow::ID_CLEAR);

    EXPECT_EQ(PROGRAMMER_INVALID_TYPE, outcome.result);
    EXPECT_THAT(outcome.message, HasSubstr("Error occured: " + CHexProgrammer::ErrorText(PROGRAMMER_INVALID_TYPE)));
    EXPECT_THAT(outcome.message, HasSubstr("The memory type is larger than the 256 MiB the program can hold: HUGE"));
    EXPECT_TRUE(image.GetBlocks().empty());
    // Address space, not resident memory: a zero-filled block need not touch its pages.
    EXPECT_LT(PeakAddressSpaceKiB() - peakBefore, 1024 * 1024) << "KiB taken for a memory that was refused";
    // Refused before any connection to the gateway was made.
    EXPECT_EQ(0u, gateway.AcceptedConnections());
}

const char kHugeRecord[] = "HUGE,0,0,-1,-1,256,4,1,0,0,0,100,-1,-1,-1,41";
// Differs from kHugeRecord only in the eighth and twelfth fields.
const char kHugeRecordWithoutChipErase[] = "HUGE,0,0,-1,-1,256,4,0,0,0,0,-1,-1,-1,-1,41";

INSTANTIATE_TEST_SUITE_P(
    Cases, OversizedTypeTest,
    ::testing::Values(
        OversizedCase{"ReadWhole", PROGRAMMER_MODE_READ, kHugeRecord, ERASE_TYPE_AUTOMATIC, nullptr, nullptr},
        OversizedCase{"ReadRange", PROGRAMMER_MODE_READ, kHugeRecord, ERASE_TYPE_AUTOMATIC, "0x10", "0xfffffff0"},
        OversizedCase{"ClearWithValue", PROGRAMMER_MODE_CLEAR, kHugeRecordWithoutChipErase, ERASE_TYPE_VALUE, nullptr,
                      nullptr},
        OversizedCase{"FullErase", PROGRAMMER_MODE_CLEAR, kHugeRecord, ERASE_TYPE_FULL, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<OversizedCase>& info) { return info.param.name; });

struct RefusalCase
{
    const char* name;
    ProgrammerMode mode;
    const char* device;
    const char* readStart;
    const char* readEnd;
    // Where the 0x20-byte image begins. At 0x3FF0 it runs to 0x400F, past the end at 0x3FFF of the
    // 0x4000-byte M95128.
    int64_t imageStart;
    std::vector<std::string> boxes; // texts of the "Input error" boxes, in order
};

class ProgrammerRefusalTest : public ProgrammerDialogTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(ProgrammerRefusalTest, BadInputIsRefusedBeforeAnythingConnects)
{
    const RefusalCase& param = GetParam();
    StartGateway("M95128");
    app->SetDeviceName(param.device);
    auto image = Image(param.imageStart, Pattern(0x20, 1));
    NewDialog(image.get(), param.mode);
    if (param.readStart)
    {
        Type(dialog, "Read start", param.readStart);
        Type(dialog, "Read end", param.readEnd);
    }
    // The order of the boxes counts as well as their texts.
    EXPECT_EQ(param.boxes, InputErrorBoxes(param.mode, param.boxes.size()));
    EXPECT_EQ(0u, gateway.AcceptedConnections());
}

// Both texts must match the program's boxes letter for letter.
const std::string kStartAboveEnd = "Startaddress > Endaddress.";
const std::string kEndBeyondSize = "Endaddress >= EEProm size.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgrammerRefusalTest,
    ::testing::Values(
        RefusalCase{"UnknownType",
                    PROGRAMMER_MODE_WRITE,
                    "NoSuchPart",
                    nullptr,
                    nullptr,
                    0,
                    {"The memory type is not in the catalogue: NoSuchPart"}},
        RefusalCase{"UnknownTypeClear",
                    PROGRAMMER_MODE_CLEAR,
                    "NoSuchPart",
                    nullptr,
                    nullptr,
                    0,
                    {"The memory type is not in the catalogue: NoSuchPart"}},
        RefusalCase{"StartAboveEnd", PROGRAMMER_MODE_READ, "M95128", "0x100", "0xff", 0, {kStartAboveEnd}},
        RefusalCase{"EndAtSize", PROGRAMMER_MODE_READ, "M95128", "0", "0x4000", 0, {kEndBeyondSize}},
        RefusalCase{"Both", PROGRAMMER_MODE_READ, "M95128", "0x5000", "0x4000", 0, {kStartAboveEnd, kEndBeyondSize}},
        RefusalCase{"ImageBeyondMemoryWrite",
                    PROGRAMMER_MODE_WRITE,
                    "M95128",
                    nullptr,
                    nullptr,
                    0x3FF0,
                    {"The image holds data beyond the end of the memory; nothing was written."}},
        RefusalCase{"ImageBeyondMemoryVerify",
                    PROGRAMMER_MODE_VERIFY,
                    "M95128",
                    nullptr,
                    nullptr,
                    0x4000,
                    {"The image holds data beyond the end of the memory; nothing was verified."}}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// A number that does not fit its field, or an address no host can have, is refused with
// one box that names the field and its range, before anything connects or is stored:
// neither wrapped round nor cut off.
struct TypedCase
{
    // Each case types one field and expects exactly one box.
    const char* name;
    ProgrammerMode mode;
    const char* label;
    std::string text;
    const char* box;
};

// Lets GoogleTest print a case by its name, so a failure report does not dump the raw bytes of the
// struct.
void PrintTo(const TypedCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProgrammerTypedInputTest : public ProgrammerDialogTest, public ::testing::WithParamInterface<TypedCase>
{
};

TEST_P(ProgrammerTypedInputTest, IsRefusedNamingTheFieldAndNothingIsSentOrStored)
{
    const TypedCase& param = GetParam();
    StartGateway("M95128");
    app->SetDeviceName("M95128");
    // Read before the dialog exists, so that the checks below compare against what was stored
    // before any input.
    const std::string storedAddress = app->reg().readStringEntry("SETTINGS", "ipaddress", "");
    const int storedBaudrate = app->GetBaudrate();
    auto image = Image(0, Pattern(0x20, 1));
    NewDialog(image.get(), param.mode);
    Type(dialog, param.label, param.text.c_str());
    EXPECT_EQ(std::vector<std::string>{param.box}, InputErrorBoxes(param.mode, 1));
    EXPECT_EQ(0u, gateway.AcceptedConnections());
    EXPECT_EQ(storedAddress, app->reg().readStringEntry("SETTINGS", "ipaddress", ""));
    EXPECT_EQ(storedBaudrate, app->GetBaudrate());
}

// 2147483647 is the largest int; the case with 2147483648 is one above it, and "99999999999" does
// not fit in 32 bits at all.
const char kBaudrateRule[] = "The baud rate must be a whole number from 1 to 2147483647.";
// The cases go one character past the limit (256 'a'), add a trailing blank, or embed a line
// break, which is a control character.
const char kAddressRule[] = "The gateway address must be a host name or address of at most 255 characters, without "
                            "blanks or control characters.";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgrammerTypedInputTest,
    ::testing::Values(
        TypedCase{"BaudrateBeyond32Bits", PROGRAMMER_MODE_WRITE, "baud rate:", "99999999999", kBaudrateRule},
        TypedCase{"BaudrateBeyondTheSetting", PROGRAMMER_MODE_VERIFY, "baud rate:", "2147483648", kBaudrateRule},
        TypedCase{"NegativeBaudrate", PROGRAMMER_MODE_WRITE, "baud rate:", "-5", kBaudrateRule},
        TypedCase{"ZeroBaudrate", PROGRAMMER_MODE_CLEAR, "baud rate:", "0", kBaudrateRule},
        TypedCase{"NoBaudrate", PROGRAMMER_MODE_READ, "baud rate:", " ", kBaudrateRule},
        TypedCase{"ReadStartBeyond32Bits", PROGRAMMER_MODE_READ, "Read start", "0x100000000",
                  "Read start must be a number from 0x0 to 0xFFFFFFFF."},
        TypedCase{"ReadEndWithoutDigits", PROGRAMMER_MODE_READ, "Read end", "0x",
                  "Read end must be a number from 0x0 to 0xFFFFFFFF."},
        TypedCase{"FillValueBeyond32Bits", PROGRAMMER_MODE_CLEAR, "Value:", "0x1000000A5",
                  "The fill value must be a number from 0x0 to 0xFFFFFFFF."},
        TypedCase{"AddressTooLong", PROGRAMMER_MODE_WRITE, "network address:", std::string(256, 'a'), kAddressRule},
        TypedCase{"AddressWithABlank", PROGRAMMER_MODE_READ, "network address:", "192.168.0.1 ", kAddressRule},
        TypedCase{"AddressWithALineBreak", PROGRAMMER_MODE_VERIFY, "network address:", "gateway\n[SETTINGS]",
                  kAddressRule}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

// How the user stops a running operation.
enum class StopBy
{
    Button,
    Escape,
    WindowClose
};

struct CancelCase
{
    const char* name;
    StopBy by;
    const char* language; // null: the program's own texts
    const char* cancel;   // the captions without their hot-key marker
    const char* accept;
};

// Stops the progress dialog in one of the three ways a user can, each through its handler, with no
// real input.
void Stop(CProgressDialogEx* progress, StopBy by)
{
    switch (by)
    {
    case StopBy::Button:
    {
        FXButton* button = progress->GetButton();
        // Sends the button's own selector to its own target, as a click does, so the test need not
        // know which ID the button carries.
        button->getTarget()->handle(button, FXSEL(SEL_COMMAND, button->getSelector()), nullptr);
        break;
    }
    case StopBy::Escape:
    {
        // Only type, code and state are filled in; state 0 means no modifier key is held.
        FXEvent event;
        event.type = SEL_KEYPRESS;
        event.code = KEY_Escape;
        event.state = 0;
        progress->handle(progress, FXSEL(SEL_KEYPRESS, 0), &event);
        break;
    }
    case StopBy::WindowClose:
        // The message that a window manager's close button brings the dialog.
        progress->handle(progress, FXSEL(SEL_CLOSE, 0), nullptr);
        break;
    }
}

class ProgressCancelTest : public ProgrammerDialogTest, public ::testing::WithParamInterface<CancelCase>
{
protected:
    void SetUp() override
    {
        // Set before ProgrammerDialogTest::SetUp, so that everything it builds sees the language.
        if (GetParam().language)
            CGettextDomain::Process().SetLanguage(GetParam().language);
        ProgrammerDialogTest::SetUp();
    }
};

TEST_P(ProgressCancelTest, FirstStopCancelsTheEraseSecondCloses)
{
    const CancelCase& param = GetParam();
    // Real time: the chip erase keeps the part busy for seconds.
    StartGateway("M25P80").SetTimeScale(1.0);
    app->SetEraseType(ERASE_TYPE_FULL);
    NewDialog(nullptr, PROGRAMMER_MODE_CLEAR);

    std::string runningCaption;
    std::string cancelledCaption;
    std::string message;
    bool stayedOpen = false;
    PressAction(CProgrammerWindow::ID_CLEAR);
    script->Then(
        "the chip erase command",
        [this]
        {
            const std::vector<uint8_t> opcodes = Opcodes(gateway);
            // Waits for the chip erase itself to have been sent once, so the stop lands during the
            // erase and not during the connect.
            return Progress() && std::count(opcodes.begin(), opcodes.end(), 0xC7) == 1;
        },
        [&, this]
        {
            runningCaption = Progress()->GetButton()->getText().text();
            Stop(Progress(), param.by);
            // "closed" stands in for a caption when the first stop has already ended the progress
            // dialog, and the expectation below then fails.
            cancelledCaption = Progress() ? Progress()->GetButton()->getText().text() : "closed";
        });
    script->Then(
        "the report of the cancel",
        [this] { return Progress() && Progress()->GetResult() != CProgressDialogEx::kNoResult; },
        [&, this]
        {
            message = Progress()->getMessage().text();
            // After the first stop the dialog has to still be shown, with its report.
            stayedOpen = Progress()->shown();
            // The second stop must close the progress dialog; CloseDialog then waits for the
            // programmer dialog.
            Stop(Progress(), param.by);
        });
    CloseDialog();
    EXPECT_TRUE(Run());

    EXPECT_EQ(param.cancel, runningCaption);
    EXPECT_EQ(param.accept, cancelledCaption) << "the first stop only cancels";
    EXPECT_TRUE(stayedOpen);
    EXPECT_THAT(message, HasSubstr(CHexProgrammer::ErrorText(PROGRAMMER_CANCELLED)));
}

// The captions are given without hot-key markers, since the tests compare the button text as read.
INSTANTIATE_TEST_SUITE_P(Cases, ProgressCancelTest,
                         ::testing::Values(CancelCase{"Button", StopBy::Button, nullptr, "Cancel", "Accept"},
                                           CancelCase{"Escape", StopBy::Escape, nullptr, "Cancel", "Accept"},
                                           CancelCase{"WindowClose", StopBy::WindowClose, nullptr, "Cancel", "Accept"},
                                           CancelCase{"GermanButton", StopBy::Button, "de", "Abbrechen", "Bestätigen"}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) { return info.param.name; });

TEST_F(ProgrammerDialogTest, GermanCaptionsComeFromTheCatalogue)
{
    CGettextDomain::Process().SetLanguage("de");
    NewDialog(nullptr, PROGRAMMER_MODE_CLEAR);
    // The title and the action button both come from the German catalogue; nothing connects and
    // the dialog is never run.
    EXPECT_STREQ("EEPROM löschen", dialog->getTitle().text());
    EXPECT_STREQ("EEPROM löschen", dialog->GetActionButton()->getText().text());
}

TEST_F(ProgrammerDialogTest, WriteIconStandsBeforeTheCaptionNotOverIt)
{
    auto image = Image(0, Pattern(16, 1));
    NewDialog(image.get(), PROGRAMMER_MODE_WRITE);
    const FXButton& button = *dialog->GetActionButton();
    ASSERT_NE(button.getIcon(), nullptr);
    // The icon stands before the text instead of covering it.
    EXPECT_EQ(button.getIconPosition(), FXuint(ICON_BEFORE_TEXT));
}

// The progress dialog alone, fed through its interface on the GUI thread.
class ProgressDialogTest : public ToolkitTest<CSpiApp>
{
protected:
    // The same application as in ProgrammerDialogTest, without a programmer dialog.
    std::unique_ptr<CSpiApp> MakeApplication() override { return std::make_unique<CSpiApp>(false); }

    // Lets the channel deliver what was posted.
    void Deliver(CProgressDialogEx& progress, const char* lastText)
    {
        // Runs events without blocking until the label shows lastText. A failed assertion here
        // ends only Deliver, and the caller goes on.
        const Clock::time_point deadline = Clock::now() + Scaled(std::chrono::seconds(10));
        while (progress.getMessage() != lastText && Clock::now() < deadline)
            app->runOneEvent(FALSE);
        ASSERT_STREQ(lastText, progress.getMessage().text()) << "the channel did not deliver";
    }
};

// The final reports, in each language: the dialog shows every line whole.
class ProgressReportTest : public ProgressDialogTest, public ::testing::WithParamInterface<const char*>
{
protected:
    void SetUp() override
    {
        // An empty parameter keeps the program's own texts.
        if (GetParam()[0] != '\0')
            CGettextDomain::Process().SetLanguage(GetParam());
        ProgressDialogTest::SetUp();
    }
};

TEST_P(ProgressReportTest, TheDialogGrowsToShowTheWholeReport)
{
    // The keys must match the program's texts letter for letter, or gettext returns them
    // untranslated.
    std::string success = std::string(gettext("EEPPROM data successful transferred:")) + "\n";
    for (const char* label : {"Erase time: ", "Write time: ", "Verify time: ", "Sum time: "})
        success += std::string(gettext(label)) + "00:00:12.345\n";
    const std::string failure = std::string(gettext("Connecting to hardware ... ")) + "\n" +
                                gettext("Error occured: ") + CHexProgrammer::ErrorText(PROGRAMMER_OUT_OF_RANGE);
    for (const std::string& report : {success, failure})
    {
        // A fresh dialog for each report, destroyed at the end of its pass.
        CProgressDialogEx progress(window, PROGRAMMER_MODE_WRITE);
        progress.create();
        progress.show(PLACEMENT_SCREEN);
        progress.SetStatusText(report.c_str());
        Deliver(progress, report.c_str());
        // Gives layout 300 ms after the delivery before any size is measured.
        const auto end = Clock::now() + Scaled(std::chrono::milliseconds(300));
        while (Clock::now() < end)
            app->runOneEvent(FALSE);
        // The label that shows exactly this report; the sizes below are taken from it.
        auto* label = FindWidget<FXLabel>(&progress, [&](FXLabel* l) { return l->getText() == report.c_str(); });
        ASSERT_NE(label, nullptr);
        // A label allocated at least its default size shows its text whole, not cut off.
        EXPECT_GE(label->getWidth(), label->getDefaultWidth()) << report;
        EXPECT_GE(label->getHeight(), label->getDefaultHeight()) << report;
        // The dialog keeps at least 400 × 140 pixels, even for the short failure report.
        EXPECT_GE(progress.getWidth(), 400);
        EXPECT_GE(progress.getHeight(), 140);
        // Only the success report is captured, under the language's name or "en".
        if (report == success)
            SaveScreenshot(*app, std::string("ProgressReport-") + (GetParam()[0] ? GetParam() : "en"));
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, ProgressReportTest, ::testing::Values("", "de"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         { return std::string(info.param[0] ? info.param : "en"); });

TEST_F(ProgressDialogTest, NewTotalDropsAmountsOfThePreviousPhase)
{
    CProgressDialogEx progress(window, PROGRAMMER_MODE_WRITE);
    progress.create();
    // All of these are posted before any event runs, so the GUI thread sees them only in Deliver.
    progress.SetTotal(500);
    progress.AddProgress(300);
    progress.SetStatusText("writing");
    // The verify begins before the GUI thread has shown the end of the write.
    progress.AddProgress(200);
    progress.SetStatusText("written");
    // The new total starts a phase: the 300 + 200 counted under the first 500 are dropped, so
    // after delivery the bar shows 256 of 500, not 756.
    progress.SetTotal(500);
    progress.AddProgress(256);
    progress.SetStatusText("verifying");
    progress.SetStatusText("Wait for status register ...");
    Deliver(progress, "Wait for status register ...");
    EXPECT_EQ(500u, progress.getTotal());
    EXPECT_EQ(256u, progress.getProgress());
    // 256 + 244 gives the full 500 of the second phase.
    progress.AddProgress(244);
    progress.SetStatusText("verified");
    Deliver(progress, "verified");
    EXPECT_EQ(500u, progress.getProgress());
}

TEST_F(ProgressDialogTest, FloodOfReportsWakesTheGuiThreadAtAFrameRateAndEndsWithTheLastOne)
{
    constexpr int kPackets = 20000;
    CProgressDialogEx progress(window, PROGRAMMER_MODE_WRITE);
    progress.create();
    std::atomic<bool> reported{false};
    // The worker posts from its own thread while this thread runs the event loop, as an operation
    // does.
    std::thread worker(
        [&]
        {
            progress.SetTotal(kPackets);
            for (int i = 1; i <= kPackets; ++i)
            {
                progress.AddProgress(1);
                progress.SetStatusText(("packet " + std::to_string(i)).c_str());
            }
            progress.Finished(0);
            // Set only after Finished, so the loop below cannot stop before the final report was
            // posted.
            reported = true;
        });
    const Clock::time_point deadline = Clock::now() + Scaled(std::chrono::seconds(30));
    // Needs both the worker's end and the delivered result; the deadline keeps a lost report from
    // hanging the test.
    while ((!reported || progress.GetResult() == CProgressDialogEx::kNoResult) && Clock::now() < deadline)
        app->runOneEvent(FALSE);
    // Joined after the loop ends, also when the deadline ended it.
    worker.join();
    EXPECT_EQ(0, progress.GetResult());
    // One message per report would be 40,000; a frame rate gives a handful.
    EXPECT_LT(progress.GetProgressRelay().GetWakeUps(), kPackets / 100);
    // The end shows the last report, whatever the rate.
    EXPECT_EQ(static_cast<FXuint>(kPackets), progress.getTotal());
    EXPECT_EQ(static_cast<FXuint>(kPackets), progress.getProgress());
    EXPECT_EQ("packet " + std::to_string(kPackets), progress.getMessage().text());
}

TEST_F(ProgressDialogTest, WorkerThatCannotStartEndsAtOnce)
{
    // On the heap with no programmer behind it, so the worker has nothing to run.
    auto progress = std::make_unique<CProgressDialogEx>(window, PROGRAMMER_MODE_READ);
    // No programmer was created: nothing can start.
    Script script(app.get());
    std::string caption;
    std::string message;
    script.Then(
        "the progress dialog", [&] { return app->getModalWindow() == progress.get(); },
        [&]
        {
            // Read while the dialog is modal, after it has found that it cannot start.
            caption = progress->GetButton()->getText().text();
            message = progress->getMessage().text();
            progress->handle(progress.get(), FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
        });
    script.Start();
    // An ID_CANCEL makes execute return 0.
    EXPECT_EQ(0u, progress->execute(PLACEMENT_OWNER));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ("Accept", caption);
    EXPECT_EQ("The worker thread could not be started.", message);
    EXPECT_FALSE(progress->IsRunning());
    // No result was ever reported, so it stays kNoResult instead of becoming an error code.
    EXPECT_EQ(CProgressDialogEx::kNoResult, progress->GetResult());
}
} // namespace
