/*
 * Tests the programmer panel by building it in write, clear and read modes on a CSpiApp and
 * picking list items as a user would. They then check the erase-type lists, the clock, signal and
 * voltage values, the job the panel assembles, the read range, and the baud-rate and device-info
 * tools against a simulated gateway. The helpers walk the widget tree to find list boxes and text
 * fields by the text they hold. Each test sets the application's values before NewPanel, so the
 * new panel starts from them, and StoreSettings writes the panel's values back. The batch fixture
 * sets its flag before SetUp, so MakeApplication builds a batch-mode application.
 */
#include "CEEPromType.h"
#include "CProgrammerInfo.h"
#include "CSpiApp.h"
#include "EventLoopDeadline.h"
#include "FXListBoxEx.h"
#include "ModalTestSupport.h"
#include "NexbridResultCodes.h"
#include "SimGateway.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace FX;

namespace
{
// The first list box below root that holds an item with this text.
FXListBox* FindList(FXWindow* root, const char* item)
{
    // Depth first in child order, so the first match in that order wins; findItem gives -1 when no
    // item has the text.
    for (FXWindow* child = root->getFirst(); child; child = child->getNext())
    {
        if (auto* list = dynamic_cast<FXListBox*>(child); list && list->findItem(item) >= 0)
            return list;
        // A list box without the item is still searched below, as is every other child.
        if (FXListBox* found = FindList(child, item))
            return found;
    }
    return nullptr;
}

// The text fields below root that show text, after an update of the window.
int FieldsShowing(FXWindow* root, const char* text)
{
    // The refresh lets fields that take their text from update messages show current values; each
    // recursive call refreshes its own subtree again.
    root->forceRefresh();
    int count = 0;
    for (FXWindow* child = root->getFirst(); child; child = child->getNext())
    {
        if (auto* field = dynamic_cast<FXTextField*>(child); field && field->getText() == text)
            ++count;
        // Each window is tested once, in its parent's loop, and its subtree is then added, so no
        // field is counted twice.
        count += FieldsShowing(child, text);
    }
    return count;
}

// The text field below root that shows text, after an update of the window.
FXTextField* FindField(FXWindow* root, const char* text)
{
    root->forceRefresh();
    return FindWidget<FXTextField>(root, [&](FXTextField* field) { return field->getText() == text; });
}

std::vector<std::string> Items(FXListBox* list)
{
    std::vector<std::string> items;
    // A null list gives an empty vector, so a list that was not found fails the comparison instead
    // of crashing the test.
    for (FXint i = 0; list && i < list->getNumItems(); ++i)
        items.emplace_back(list->getItemText(i).text());
    return items;
}

class ProgrammerInfoTest : public ToolkitTest<CSpiApp>
{
protected:
    // The batch flag is read here, so a fixture must set it before SetUp runs.
    std::unique_ptr<CSpiApp> MakeApplication() override { return std::make_unique<CSpiApp>(batch); }

    CProgrammerInfo* NewPanel(ProgrammerMode mode)
    {
        auto* panel = new CProgrammerInfo(window, mode);
        // The widgets must be created before the later refreshes and list events can act on them.
        panel->create();
        return panel;
    }

    // A write panel for the gateway, started here.
    CProgrammerInfo* NewPanelFor(SimGateway& gateway)
    {
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value; a failed start is reported and the panel is built anyway.
        EXPECT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();
        // Address and port are set before the panel exists, so its fields show the gateway the
        // tools will contact.
        app->SetIpAddress(gateway.Address().c_str());
        app->SetPort(gateway.Port());
        return NewPanel(PROGRAMMER_MODE_WRITE);
    }

    // Picks an item as the user does, with notification.
    static void Choose(FXWindow* panel, const char* item)
    {
        FXListBox* list = FindList(panel, item);
        // In this void helper a failed ASSERT returns only from Choose, and the calling test goes
        // on.
        ASSERT_NE(nullptr, list) << item;
        // TRUE sends the change notification, so the panel updates the lists that depend on the
        // choice, as it does for a user's pick.
        list->setCurrentItem(list->findItem(item), TRUE);
    }

    bool batch = false;
};

TEST_F(ProgrammerInfoTest, EraseTypesFollowTheMemoryTypeAndMode)
{
    app->SetDeviceName("M25P05");
    app->SetEraseType(1);
    CProgrammerInfo* write = NewPanel(PROGRAMMER_MODE_WRITE);
    FXListBox* writeList = FindList(write, "no erase");
    EXPECT_EQ((std::vector<std::string>{"automatic", "full erase", "no erase"}), Items(writeList));
    EXPECT_EQ(1, write->GetEraseType());
    // The lists are expected to shrink to one item, and the erase value becomes that item's
    // number: "no erase" is item 2 in the full list.
    Choose(write, "M95040"); // no erase command at all
    EXPECT_EQ((std::vector<std::string>{"no erase"}), Items(writeList));
    EXPECT_EQ(2, write->GetEraseType()) << "the value follows the only item shown";

    // Clear mode offers only "full erase" (1) for this type, and "write value" (3) for M95040.
    CProgrammerInfo* clear = NewPanel(PROGRAMMER_MODE_CLEAR);
    EXPECT_EQ((std::vector<std::string>{"full erase"}), Items(FindList(clear, "full erase")));
    EXPECT_EQ(1, clear->GetEraseType());
    Choose(clear, "M95040");
    EXPECT_EQ((std::vector<std::string>{"write value"}), Items(FindList(clear, "write value")));
    EXPECT_EQ(3, clear->GetEraseType());
}

// Any erase type but 0 and 1 erases nothing. Such a value shows as "no erase", never
// as the first item, "automatic", and it is stored back as it was, also by a panel
// without an erase-type list.
TEST_F(ProgrammerInfoTest, EraseTypesOutsideZeroAndOneShowNoEraseAndAreKept)
{
    app->SetDeviceName("M25P80");
    // Each value lies outside 0 and 1, and -1 also checks that a negative short is kept as it was.
    for (const short stored : {2, 3, 7, -1})
    {
        app->SetEraseType(stored);
        CProgrammerInfo* write = NewPanel(PROGRAMMER_MODE_WRITE);
        FXListBox* list = FindList(write, "no erase");
        ASSERT_NE(nullptr, list);
        EXPECT_EQ("no erase", std::string(list->getItemText(list->getCurrentItem()).text())) << stored;
        EXPECT_EQ(stored, write->GetEraseType());
        write->StoreSettings();
        EXPECT_EQ(stored, app->GetEraseType());

        // A read panel has no erase-type list; storing from it must leave the value as it stood.
        NewPanel(PROGRAMMER_MODE_READ)->StoreSettings();
        EXPECT_EQ(stored, app->GetEraseType()) << "a read panel keeps it";
    }
    // Stored 0 is the counter case: it is the only value shown as the first item.
    app->SetEraseType(0);
    CProgrammerInfo* write = NewPanel(PROGRAMMER_MODE_WRITE);
    FXListBox* list = FindList(write, "no erase");
    EXPECT_EQ("automatic", std::string(list->getItemText(list->getCurrentItem()).text()));
}

TEST_F(ProgrammerInfoTest, StoredSpiValuesTheTypeLacksFollowTheShownItem)
{
    app->SetDeviceName("M25P05"); // modes 0 and 3, +3.3 V only
    app->SetClockMode(1);
    app->SetSignalLevel(1);
    app->SetVoltage(1);
    CProgrammerInfo* panel = NewPanel(PROGRAMMER_MODE_WRITE);
    // M25P05 offers modes 0 and 3 only, so stored 1 becomes 0; the signal level falls back to 0 in
    // the same way.
    EXPECT_EQ(0, panel->GetClockMode());
    EXPECT_EQ(0, panel->GetSignalLevel());
    EXPECT_EQ(1, panel->GetVoltage()) << "high impedance leaves the support voltage free";
    EXPECT_EQ((std::vector<std::string>{"0 (CPHA=0 and CPOL=0)", "3 (CPHA=1 and CPOL=1)"}),
              Items(FindList(panel, "3 (CPHA=1 and CPOL=1)")));

    Choose(panel, "3 (CPHA=1 and CPOL=1)");
    EXPECT_EQ(3, panel->GetClockMode());
    Choose(panel, "+3.3V level for signals");
    // Choosing the 3.3 V signal level gives 2, forces the voltage to 0 and disables the voltage
    // list.
    EXPECT_EQ(2, panel->GetSignalLevel());
    EXPECT_EQ(0, panel->GetVoltage());
    EXPECT_FALSE(FindList(panel, "+2.5V")->isEnabled());
    // High impedance leaves the voltage choice free again, and it stores as signal level 0.
    Choose(panel, "Output in high impedance mode");
    EXPECT_TRUE(FindList(panel, "+2.5V")->isEnabled());

    panel->StoreSettings();
    EXPECT_EQ(3, app->GetClockMode());
    EXPECT_EQ(0, app->GetSignalLevel());
    EXPECT_EQ(0, app->GetVoltage());
    EXPECT_EQ("M25P05", app->GetDeviceName());
}

// The job an operation runs is what the panel shows, with the application's time-out.
TEST_F(ProgrammerInfoTest, TheJobIsWhatThePanelShows)
{
    app->SetDeviceName("M25P05");
    app->SetIpAddress("10.0.0.7");
    app->SetPort(5010);
    app->SetBaudrate(400000);
    app->SetDeviceTimeout(12345);
    CProgrammerInfo* panel = NewPanel(PROGRAMMER_MODE_CLEAR);
    Choose(panel, "3 (CPHA=1 and CPOL=1)");
    Choose(panel, "+3.3V level for signals");
    // Address, port, baud rate and time-out come from the application; the mode, signal level and
    // voltage come from the panel's choices, and clear mode gives the full erase.
    const ProgrammerJob job = panel->GetJob();
    EXPECT_EQ("10.0.0.7", job.address);
    EXPECT_EQ(5010, job.port);
    EXPECT_EQ("M25P05", job.deviceName);
    EXPECT_EQ(400000, job.baudRate);
    EXPECT_EQ(2, job.signalLevel);
    EXPECT_EQ(0, job.voltage);
    EXPECT_EQ(3, job.clockMode);
    EXPECT_EQ(ERASE_TYPE_FULL, job.eraseType);
    EXPECT_EQ(12345, job.stepTimeoutMs);
    EXPECT_EQ(0u, job.readStart);
    // The read end is the size minus 1: 65535 for a 64 KiB part, with the start at 0.
    EXPECT_EQ(65535u, job.readEnd);
    EXPECT_EQ(0xFF, job.fillValue);
}

TEST_F(ProgrammerInfoTest, ChangingTheTypeResetsTheReadEndOnly)
{
    app->SetDeviceName("M95040");
    CProgrammerInfo* panel = NewPanel(PROGRAMMER_MODE_READ);
    // M95040 holds 512 bytes, so its end is 511; choosing AT45DB041D moves the end to 524287 and
    // leaves the start at 0.
    EXPECT_EQ(511u, panel->GetReadEnd());
    Choose(panel, "AT45DB041D");
    EXPECT_EQ("AT45DB041D", panel->GetDeviceName());
    EXPECT_EQ(524287u, panel->GetReadEnd());
    EXPECT_EQ(0u, panel->GetReadStart());
    // The examples: 3 bytes gives "24 bit/3 bytes", 1 takes the singular, and 5 shows bits only.
    EXPECT_EQ("24 bit/3 bytes", CProgrammerInfo::AddressBytesText(3));
    EXPECT_EQ("8 bit/1 byte", CProgrammerInfo::AddressBytesText(1));
    EXPECT_EQ("40 bit", CProgrammerInfo::AddressBytesText(5));
}

TEST_F(ProgrammerInfoTest, UnknownTypeIsShownAsNoneAndHasNoRecord)
{
    app->SetDeviceName("NoSuchPart");
    CProgrammerInfo* panel = NewPanel(PROGRAMMER_MODE_WRITE);
    EXPECT_EQ(nullptr, panel->GetSelectedDevice());
    FXListBox* types = FindList(panel, "M25P80");
    ASSERT_NE(nullptr, types);
    // -1 means no item is current; the panel still returns no device record.
    EXPECT_EQ(-1, types->getCurrentItem());
    EXPECT_EQ((std::vector<std::string>{"no SPI modes available"}), Items(FindList(panel, "no SPI modes available")));
    // With no modes listed, the clock mode is 4, one past the last SPI mode.
    EXPECT_EQ(4, panel->GetClockMode());
}

// A name the catalogue does not hold shows the fallback type; sizes show unsigned, also
// where they reach the end of the 32-bit address space.
TEST_F(ProgrammerInfoTest, UnknownTypeShowsTheFallbackAndSizesShowUnsigned)
{
    app->SetDeviceName("NoSuchPart");
    CProgrammerInfo* unknown = NewPanel(PROGRAMMER_MODE_READ);
    // The fallback type holds 16 bytes, so the read end is 15, shown in hex as 0xF.
    EXPECT_EQ(15u, unknown->GetReadEnd());
    EXPECT_EQ(1, FieldsShowing(unknown, "16 byte"));
    EXPECT_EQ(1, FieldsShowing(unknown, "1 byte"));
    EXPECT_EQ(1, FieldsShowing(unknown, "8 bit/1 byte"));
    EXPECT_EQ(1, FieldsShowing(unknown, "0xF")) << "read end";
    EXPECT_EQ("unknown", CProgrammerInfo::FallbackDevice().GetName());

    // The type goes straight into the catalogue's map, under the same key that SetDeviceName looks
    // up.
    app->GetEEPromTypes().GetTypes()["WHOLE"] =
        std::make_unique<CEEPromType>(CEEPromType{.name = "WHOLE", .pageSize = 256, .addressBytes = 4});
    app->SetDeviceName("WHOLE");
    CProgrammerInfo* whole = NewPanel(PROGRAMMER_MODE_READ);
    // Four address bytes span 2^32 bytes; the size shows as 4294967295, one short of that, and the
    // read end is one below that value.
    EXPECT_EQ(0xFFFFFFFEu, whole->GetReadEnd());
    EXPECT_EQ(1, FieldsShowing(whole, "4294967295 byte"));
    EXPECT_EQ(1, FieldsShowing(whole, "0xFFFFFFFE")) << "read end";
    EXPECT_EQ(1, FieldsShowing(whole, "32 bit/4 bytes"));
}

// The check sends the panel's parameters and shows the rate the gateway reports.
TEST_F(ProgrammerInfoTest, CheckBaudrateShowsTheRateTheGatewayUses)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();
    app->SetIpAddress(gateway.Address().c_str());
    app->SetPort(gateway.Port());
    app->SetBaudrate(1234567);
    CProgrammerInfo* panel = NewPanel(PROGRAMMER_MODE_WRITE);
    // Before the check only the baud-rate field holds 1234567; afterwards a second field shows the
    // effective rate.
    ASSERT_EQ(1, FieldsShowing(panel, "1234567")) << "only the baud rate field";
    // A message box would wait for an answer.
    EventLoopDeadline deadline(*app, "the check without a message box");

    // The command goes straight to the panel's handler, as a click on the tool's button would send
    // it.
    panel->handle(nullptr, FXSEL(SEL_COMMAND, CProgrammerInfo::ID_CHECK_BAUDRATE), nullptr);
    EXPECT_EQ(2, FieldsShowing(panel, "1234567")) << "the effective rate is shown";
    // The globals the gateway received show that the panel's rate reached it.
    ASSERT_TRUE(gateway.LastSpiGlobals().has_value());
    EXPECT_EQ(1234567u, gateway.LastSpiGlobals()->baudRate);
}

// A check that fails after a good one says why in one box and shows no rate: the rate
// of the good check would read as that of the new settings.
TEST_F(ProgrammerInfoTest, FailedCheckSaysSoAndShowsNoRate)
{
    SimGateway gateway;
    app->SetBaudrate(1234567);
    CProgrammerInfo* panel = NewPanelFor(gateway);
    // The closer collects the message boxes the panel opens, so the test can read them.
    MessageBoxCloser boxes(*app);
    const struct
    {
        const char* name;
        uint16_t command;
        SimFault fault;
        // The code whose text the error box must contain; both GET_GLOBALS faults expect the same
        // code.
        int result;
    } cases[] = {
        {"OPEN refused", SimCommand::Generic(SimDeviceType::Spi, SimCommand::kOpen),
         SimFault{.kind = SimFaultKind::ReturnCode, .returnCode = 1}, 0x301},
        {"SET_GLOBALS refused", SimCommand::kSpiSetGlobals, SimFault{.kind = SimFaultKind::ReturnCode, .returnCode = 2},
         0x302},
        {"GET_GLOBALS one byte short", SimCommand::kSpiGetGlobals,
         SimFault{.kind = SimFaultKind::ShortPayload, .keptBytes = 6}, 0xC0300},
        {"GET_GLOBALS without parameters", SimCommand::kSpiGetGlobals,
         SimFault{.kind = SimFaultKind::ReturnCode, .returnCode = 0}, 0xC0300},
    };
    for (const auto& c : cases)
    {
        // A good check comes first in each case, so that a rate is already shown that the failed
        // check must then clear.
        panel->handle(nullptr, FXSEL(SEL_COMMAND, CProgrammerInfo::ID_CHECK_BAUDRATE), nullptr);
        ASSERT_EQ(2, FieldsShowing(panel, "1234567")) << c.name << ": the good check before";
        // Boxes from the good check are dropped, so only the failed check's box is counted.
        boxes.Clear();
        gateway.InjectFault(c.command, c.fault);
        panel->handle(nullptr, FXSEL(SEL_COMMAND, CProgrammerInfo::ID_CHECK_BAUDRATE), nullptr);
        EXPECT_EQ(1, FieldsShowing(panel, "1234567")) << c.name << ": no rate";
        EXPECT_EQ(1, FieldsShowing(panel, "check failed")) << c.name;
        ASSERT_EQ(1u, boxes.Boxes().size()) << c.name;
        EXPECT_EQ("Error", boxes.Boxes()[0].title) << c.name;
        EXPECT_TRUE(HasLabel(boxes.Boxes()[0], ErrorCodeToText(c.result))) << c.name;
        boxes.Clear();
    }
}

// The panel's gateway tools refuse what the operations refuse, before anything connects.
TEST_F(ProgrammerInfoTest, GatewayToolsRefuseInputThatDoesNotFit)
{
    SimGateway gateway;
    CProgrammerInfo* panel = NewPanelFor(gateway);
    MessageBoxCloser boxes(*app);
    // The default baud rate identifies the baud-rate field.
    FXTextField* baudrate = FindField(panel, "100000");
    FXTextField* address = FindField(panel, gateway.Address().c_str());
    ASSERT_NE(nullptr, baudrate);
    ASSERT_NE(nullptr, address);

    // The value is beyond the int range; TRUE notifies the panel, as typing would.
    baudrate->setText("99999999999", TRUE);
    panel->handle(nullptr, FXSEL(SEL_COMMAND, CProgrammerInfo::ID_CHECK_BAUDRATE), nullptr);
    // The baud rate is made valid again, so the next two refusals come from the trailing blank in
    // the address alone.
    baudrate->setText("1000000", TRUE);
    address->setText((gateway.Address() + " ").c_str(), TRUE);
    for (FXSelector tool : {CProgrammerInfo::ID_CHECK_BAUDRATE, CProgrammerInfo::ID_DEVICE_INFO})
        panel->handle(nullptr, FXSEL(SEL_COMMAND, tool), nullptr);

    // One box for the baud rate, then one for each tool refused over the address.
    ASSERT_EQ(3u, boxes.Boxes().size());
    EXPECT_TRUE(HasLabel(boxes.Boxes()[0], "The baud rate must be a whole number from 1 to 2147483647."));
    for (size_t i = 1; i < 3; ++i)
        EXPECT_TRUE(HasLabel(boxes.Boxes()[i], "The gateway address must be a host name or address of at most 255 "
                                               "characters, without blanks or control characters."));
    for (const ShownWindow& box : boxes.Boxes())
        EXPECT_EQ("Input error", box.title);
    // No accepted connection shows that every refusal came before any connect.
    EXPECT_EQ(0u, gateway.AcceptedConnections());
}

class BatchProgrammerInfoTest : public ProgrammerInfoTest
{
protected:
    void SetUp() override
    {
        // The flag must be set before the base SetUp, which builds the application.
        batch = true;
        ProgrammerInfoTest::SetUp();
    }
};

TEST_F(BatchProgrammerInfoTest, OnlyTheEraseTypeAndNumbersStayEditable)
{
    app->SetDeviceName("M25P05");
    CProgrammerInfo* panel = NewPanel(PROGRAMMER_MODE_WRITE);
    // In batch mode the type, voltage and signal lists are locked, while the erase list stays
    // editable.
    EXPECT_FALSE(FindList(panel, "M25P05")->isEnabled());
    EXPECT_FALSE(FindList(panel, "+2.5V")->isEnabled());
    EXPECT_FALSE(FindList(panel, "Output in high impedance mode")->isEnabled());
    EXPECT_TRUE(FindList(panel, "no erase")->isEnabled());
}
} // namespace
