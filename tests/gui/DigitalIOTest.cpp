// The digital I/O panel and its dialog against the simulated gateway.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "CDigitalIO.h"
#include "CDigitalIOReadThread.h"
#include "CDigitalWindow.h"
#include "CSpiApp.h"
#include "EventLoopDeadline.h"
#include "FXMessageChannel.h"
#include "ModalTestSupport.h"
#include "NexbridResultCodes.h"
#include "PrivateDisplay.h"
#include "SimGateway.h"
#include "SpiAppTestSupport.h"

using namespace FX;

namespace
{

// Port passed to StartOnFreeLoopback for the SPI gateways; SimFreeLoopbackAddress takes it too, to
// name an address where no gateway listens.
constexpr uint16_t kSpiPort = 5002;
constexpr uint16_t kAnalogPort = 5006;

// Counts the telegrams the gateway has received with the command built from type and operation;
// the tests use it to tell whether a connection was opened again or reused.
size_t CountReceived(const SimGateway& gateway, SimDeviceType type, uint16_t operation)
{
    const uint16_t command = SimCommand::Generic(type, operation);
    size_t count = 0;
    for (const SimTelegram& telegram : gateway.Received())
        count += telegram.command == command;
    return count;
}

// What a user's click on button does.
void Click(FXButton* button)
{
    // ASSERT_NE in a void function returns at once, so a button that was not found fails the test
    // instead of being dereferenced.
    ASSERT_NE(button, nullptr);
    // Sends SEL_COMMAND with the button's own selector to its target, as FOX does on a click, so
    // the handler runs synchronously before Click returns.
    button->getTarget()->handle(button, FXSEL(SEL_COMMAND, button->getSelector()), nullptr);
}

// The text of the field that follows the label with this text.
FXTextField* FieldAfter(FXWindow* root, const char* label)
{
    // Matches the whole label text exactly, so "inputs" does not match "analog input registers".
    FXLabel* found = FindWidget<FXLabel>(root, [&](FXLabel* l) { return l->getText() == label; });
    // Yields nullptr when no label matches or when the label's next sibling is not a text field.
    return found != nullptr ? dynamic_cast<FXTextField*>(found->getNext()) : nullptr;
}

// Fixture that builds a bare CDigitalIO panel, without the dialog, so the tests can drive its
// command handlers directly.
class DigitalIOTest : public ToolkitTest<>
{
protected:
    // Each call makes a fresh frame under window and points frame at it, so after a second call
    // FieldAfter(frame, ...) searches only the newest panel.
    CDigitalIO* NewPanel(const std::string& address, int type, int inputs = 4, int outputs = 4)
    {
        frame = new FXVerticalFrame(window);
        auto* panel = new CDigitalIO(frame, address.c_str(), type, inputs, outputs, true,
                                     [this](const char* reached) { storedAddress = reached; });
        // The panel's widgets need their server-side resources before they can show text or take
        // events, so the frame is created after the panel is built.
        frame->create();
        return panel;
    }
    // Delivers the command straight to the panel's handler, bypassing any button, so the test sees
    // the result as soon as Send returns.
    void Send(CDigitalIO* panel, FXSelector id) { panel->handle(panel, FXSEL(SEL_COMMAND, id), nullptr); }

    FXVerticalFrame* frame = nullptr;
    // What the panel handed to its owner to keep.
    std::string storedAddress;
};

class DigitalWindowTest : public ToolkitTest<CSpiApp>
{
protected:
    // The test application is a CSpiApp, because CDigitalWindow reads the gateway address from it
    // through SetIpAddress.
    std::unique_ptr<CSpiApp> MakeApplication() override { return std::make_unique<CSpiApp>(false); }
};

TEST_F(DigitalWindowTest, ReadShowsTheBitsAndWriteSendsThePressedOutputs)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback(kSpiPort)) << gateway.LastError();
    gateway.SetDigitalInputs(0x5);
    gateway.SetDigitalOutputs(0x2);
    // The dialog takes its address from the application, so the address must be set before the
    // dialog is built.
    app->SetIpAddress(gateway.Address().c_str());

    CDigitalWindow dialog(window);
    dialog.create();
    CDigitalIO* panel = dialog.GetPanel();
    // Runs the GUI update pass so the text fields show the panel's values before they are read.
    app->forceRefresh();
    EXPECT_EQ(FieldAfter(&dialog, "network address:")->getText(), gateway.Address().c_str());
    // The dialog sets up the panel for device type 3, the SPI gateway type also used by the bare
    // panel tests.
    EXPECT_EQ(FieldAfter(&dialog, "device type")->getText(), DeviceTypeToText(3).c_str());
    const FXLabel* analog =
        FindWidget<FXLabel>(&dialog, [](FXLabel* l) { return l->getText() == "analog input registers"; });
    ASSERT_NE(analog, nullptr);
    // The analog register grid exists in the dialog but stays hidden for this type.
    EXPECT_FALSE(analog->getParent()->shown()) << "no analog registers for the SPI gateway";
    // Four inputs and four outputs give eight toggle buttons.
    EXPECT_EQ(FindWidgets<FXToggleButton>(&dialog).size(), 8u);

    MessageBoxCloser boxes(*app);
    Click(FindButton(&dialog, "Read inputs/outputs"));
    EXPECT_TRUE(boxes.Boxes().empty());
    // 0x5 has bits 0 and 2 set, so inputs 1 and 3 are on; 0x2 has only bit 1, so only output 2 is
    // on.
    const bool inputs[] = {true, false, true, false};
    const bool outputs[] = {false, true, false, false};
    for (int bit = 0; bit < 4; ++bit)
    {
        EXPECT_EQ(panel->GetInputButton(bit)->getState(), inputs[bit]) << "input " << bit + 1;
        EXPECT_EQ(panel->GetOutputButton(bit)->getState(), outputs[bit]) << "output " << bit + 1;
    }
    EXPECT_EQ(FieldAfter(&dialog, "inputs")->getText(), "0x5");
    EXPECT_EQ(FieldAfter(&dialog, "outputs")->getText(), "0x2");
    // A successful read saves the address in the registry under SETTINGS/ipaddress.
    EXPECT_EQ(std::string(app->reg().readStringEntry("SETTINGS", "ipaddress", "")), gateway.Address());

    // Output 2 is cleared, outputs 1 and 4 are set and output 3 stays off, so the mask written is
    // 1 + 8 = 9.
    panel->GetOutputButton(1)->setState(false);
    panel->GetOutputButton(0)->setState(true);
    panel->GetOutputButton(3)->setState(true);
    Click(FindButton(&dialog, "Write outputs"));
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(gateway.DigitalOutputs(), 9u);
    // Read and write both ran over the single connection opened by the read.
    EXPECT_EQ(CountReceived(gateway, SimDeviceType::Spi, SimCommand::kOpen), 1u) << "the connection is reused";
}

// The dialog on a display of the test's own, read with real pointer clicks.
class DigitalWindowInputTest : public DigitalWindowTest
{
protected:
    // The display is a member, so it is set up before SetUp runs; checking it first keeps the base
    // SetUp from starting the application when no display is running.
    void SetUp() override
    {
        ASSERT_TRUE(display.IsRunning()) << "no Xvfb of the test's own";
        DigitalWindowTest::SetUp();
    }

    PrivateDisplay display;
};

// An answer without both values is an error: one box, and no bit shown as read.
TEST_F(DigitalWindowInputTest, ShortReadAnswerIsShownAsAnError)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback(kSpiPort)) << gateway.LastError();
    gateway.SetDigitalInputs(0x5);
    gateway.SetDigitalOutputs(0x2);
    // The read answer is cut to its first 4 bytes, which is too short to hold both values; the
    // fault applies to the first read only.
    gateway.InjectFault(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kReadDigital),
                        SimFault{.kind = SimFaultKind::ShortPayload, .keptBytes = 4});
    app->SetIpAddress(gateway.Address().c_str());
    CDigitalWindow dialog(window);
    dialog.create();
    dialog.show(PLACEMENT_SCREEN);
    CDigitalIO* panel = dialog.GetPanel();
    // Set beforehand, so the expectation below shows that a failed read clears the bits it had
    // shown.
    panel->GetOutputButton(2)->setState(true);

    MessageBoxCloser boxes(*app);
    FXButton* read = FindButton(&dialog, "Read inputs/outputs");
    ASSERT_NE(read, nullptr);
    // A real pointer click is queued through the X server, so the handler runs only once events
    // are processed.
    ASSERT_EQ(ClickWithPointer(*app, *read), 0);
    ASSERT_TRUE(RunEventsUntil(*app, [&] { return !boxes.Boxes().empty(); }));
    EXPECT_EQ(boxes.Boxes()[0].title, "Error");
    EXPECT_TRUE(HasLabel(boxes.Boxes()[0], ErrorCodeToText(0xC0300)));
    EXPECT_EQ(CountReceived(gateway, SimDeviceType::Spi, SimCommand::kReadDigital), 1u);
    // A failed read leaves every output button off and the input mask at zero.
    EXPECT_FALSE(panel->GetOutputButton(2)->getState());
    EXPECT_EQ(panel->GetInputMask(), 0u);

    boxes.Clear();
    // The fault is used up, so this second read gets the full answer.
    ASSERT_EQ(ClickWithPointer(*app, *read), 0);
    // The click goes through the X server: the read is done once its answer shows.
    EXPECT_TRUE(RunEventsUntil(*app,
                               [&]
                               {
                                   // Refreshes on every poll, because the fields change only when
                                   // the update pass runs after the read.
                                   app->forceRefresh();
                                   return FieldAfter(&dialog, "inputs")->getText() == "0x5";
                               }))
        << "the second read";
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(FieldAfter(&dialog, "inputs")->getText(), "0x5");
    EXPECT_EQ(FieldAfter(&dialog, "outputs")->getText(), "0x2");
}

TEST_F(DigitalIOTest, RefusedOpenShowsOneErrorStoresTheAddressAndOpensAgainNextTime)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback(kSpiPort)) << gateway.LastError();
    gateway.SetDigitalInputs(0x3);
    // Refuses only the first open, so the second read below connects.
    gateway.RefuseOpen(1);
    CDigitalIO* panel = NewPanel(gateway.Address(), 3);
    // Setting a button changes only what it shows; the failed read below must clear it.
    panel->GetInputButton(0)->setState(true); // a click only changes the look

    MessageBoxCloser boxes(*app);
    Send(panel, CDigitalIO::ID_READ_DIGITAL);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].title, "Error");
    EXPECT_TRUE(HasLabel(boxes.Boxes()[0], ErrorCodeToText(0x301)));
    // The address is handed to the owner even though the open was refused.
    EXPECT_EQ(storedAddress, gateway.Address());
    EXPECT_EQ(panel->GetInputMask(), 0u);
    EXPECT_FALSE(panel->GetInputButton(0)->getState());

    boxes.Clear();
    Send(panel, CDigitalIO::ID_READ_DIGITAL);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(panel->GetInputMask(), 0x3u);
    // The refused open is not kept as a connection, so the second read opens again.
    EXPECT_EQ(CountReceived(gateway, SimDeviceType::Spi, SimCommand::kOpen), 2u);
}

TEST_F(DigitalIOTest, FailuresShowOneErrorBoxEach)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback(kSpiPort)) << gateway.LastError();
    gateway.InjectFault(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kReadDigital),
                        SimFault{.kind = SimFaultKind::NoReply});
    CDigitalIO* panel = NewPanel(gateway.Address(), 3);
    MessageBoxCloser boxes(*app);
    Send(panel, CDigitalIO::ID_READ_DIGITAL);
    ASSERT_EQ(boxes.Boxes().size(), 1u) << "no reply within the client's time-out";
    EXPECT_TRUE(HasLabel(boxes.Boxes()[0], ErrorCodeToText(0x40000)));

    boxes.Clear();
    // The second panel replaces frame; no gateway listens on its address, so the write fails at
    // the connection.
    CDigitalIO* unreachable = NewPanel(SimFreeLoopbackAddress(kSpiPort), 3);
    Send(unreachable, CDigitalIO::ID_WRITE_DIGITAL);
    ASSERT_EQ(boxes.Boxes().size(), 1u) << "nobody listens";
    EXPECT_EQ(boxes.Boxes()[0].title, "Error");
}

TEST_F(DigitalIOTest, AnAddressChangeMovesTheConnectionToTheNewGateway)
{
    SimGateway first;
    SimGateway second;
    ASSERT_TRUE(first.StartOnFreeLoopback(kSpiPort)) << first.LastError();
    ASSERT_TRUE(second.StartOnFreeLoopback(kSpiPort)) << second.LastError();
    CDigitalIO* panel = NewPanel(first.Address(), 3);
    MessageBoxCloser boxes(*app);
    // Opens a connection to the first gateway so that the address change has one to close.
    Send(panel, CDigitalIO::ID_READ_DIGITAL);

    FXTextField* address = FieldAfter(frame, "network address:");
    ASSERT_NE(address, nullptr);
    // TRUE makes the field notify its target, which is how the panel learns of a typed address.
    address->setText(second.Address().c_str(), TRUE);
    EXPECT_EQ(panel->GetAddress(), second.Address().c_str());
    Send(panel, CDigitalIO::ID_READ_DIGITAL);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(CountReceived(first, SimDeviceType::Spi, SimCommand::kClose), 1u);
    EXPECT_EQ(CountReceived(second, SimDeviceType::Spi, SimCommand::kOpen), 1u);
    EXPECT_EQ(CountReceived(second, SimDeviceType::Spi, SimCommand::kReadDigital), 1u);
    // The close telegram arrives before the gateway drops the socket, so the test waits in the
    // event loop for the connection count to reach zero.
    EXPECT_TRUE(RunEventsUntil(*app, [&] { return first.OpenConnections() == 0; }))
        << "the first gateway's connection stayed up";
    EXPECT_EQ(storedAddress, second.Address());
}

TEST_F(DigitalIOTest, SetDeviceClosesSoThatTheNextOperationOpensAgain)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback(kSpiPort)) << gateway.LastError();
    CDigitalIO* panel = NewPanel(gateway.Address(), 3);
    MessageBoxCloser boxes(*app);
    Send(panel, CDigitalIO::ID_READ_DIGITAL);
    // Setting the device, even to the same address and type, closes the open connection.
    panel->SetDevice(gateway.Address().c_str(), 3);
    EXPECT_EQ(CountReceived(gateway, SimDeviceType::Spi, SimCommand::kClose), 1u);
    Send(panel, CDigitalIO::ID_READ_DIGITAL);
    EXPECT_TRUE(boxes.Boxes().empty());
    EXPECT_EQ(CountReceived(gateway, SimDeviceType::Spi, SimCommand::kOpen), 2u);
    EXPECT_EQ(CountReceived(gateway, SimDeviceType::Spi, SimCommand::kReadDigital), 2u);
}

TEST_F(DigitalIOTest, AnalogValuesAreCalibratedAndAShortAnswerIsAnError)
{
    SimGateway gateway(SimDeviceType::Analog);
    ASSERT_TRUE(gateway.StartOnFreeLoopback(kAnalogPort)) << gateway.LastError();
    gateway.SetAnalogValues({12800, 64000, 0, 0});
    // Device type 7 is the analog gateway type; for it the analog register grid is shown.
    CDigitalIO* panel = NewPanel(gateway.Address(), 7);
    const FXLabel* analog =
        FindWidget<FXLabel>(frame, [](FXLabel* l) { return l->getText() == "analog input registers"; });
    ASSERT_NE(analog, nullptr);
    EXPECT_TRUE(analog->getParent()->shown());

    MessageBoxCloser boxes(*app);
    Send(panel, CDigitalIO::ID_READ_ANALOG);
    EXPECT_TRUE(boxes.Boxes().empty());
    const uint32_t raw[] = {12800, 64000, 0, 0};
    // With the default calibration, a line through (12800, 0) and (64000, 100): 64000 gives 100
    // and 0 gives 0 + (0 - 12800) * 100 / 51200 = -25.
    const double calibrated[] = {0.0, 100.0, -25.0, -25.0};
    for (int r = 0; r < CDigitalIO::kRegisters; ++r)
    {
        EXPECT_EQ(panel->GetRawValue(r), raw[r]) << "AR" << r;
        EXPECT_DOUBLE_EQ(panel->GetCalibratedValue(r), calibrated[r]) << "AR" << r;
    }
    // The fields in grid order: the four raw values, then the four calibrated ones.
    const std::vector<FXTextField*> fields = FindWidgets<FXTextField>(analog->getParent());
    ASSERT_EQ(fields.size(), 8u);
    // 12800 = 0x3200 and 64000 = 0xFA00; raw values are shown in hexadecimal.
    EXPECT_EQ(fields[0]->getText(), "0x3200");
    EXPECT_EQ(fields[1]->getText(), "0xFA00");
    for (int r = 0; r < CDigitalIO::kRegisters; ++r)
        EXPECT_DOUBLE_EQ(FXDoubleVal(fields[4 + r]->getText()), calibrated[r]) << fields[4 + r]->getText().text();

    // Six values are offered; only the first four registers are read.
    gateway.SetAnalogValues({1, 2, 3, 4, 5, 6});
    Send(panel, CDigitalIO::ID_READ_ANALOG);
    EXPECT_EQ(panel->GetRawValue(3), 4u) << "values beyond the fourth are ignored";

    // A failed read, whether refused or short of the four registers, shows no reading.
    const struct
    {
        // The fault injected into the analog read, and the result code the error box must show for
        // it.
        SimFault fault;
        int result;
    } failures[] = {
        {SimFault{.kind = SimFaultKind::ReturnCode, .returnCode = 2}, 0x702},
        {SimFault{.kind = SimFaultKind::ShortPayload, .keptBytes = 12}, 0xC0700},
    };
    for (const auto& failure : failures)
    {
        boxes.Clear();
        // Each fault is injected just before its read, so only that read fails.
        gateway.InjectFault(SimCommand::kAnalogRead, failure.fault);
        Send(panel, CDigitalIO::ID_READ_ANALOG);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_TRUE(HasLabel(boxes.Boxes()[0], ErrorCodeToText(failure.result)));
        for (int r = 0; r < CDigitalIO::kRegisters; ++r)
        {
            EXPECT_EQ(panel->GetRawValue(r), 0u) << "AR" << r;
            // After a failure each raw value is zero, and zero calibrates to -25, as worked out
            // above.
            EXPECT_DOUBLE_EQ(panel->GetCalibratedValue(r), -25.0) << "AR" << r;
        }
    }
}
// Answers the modal input dialog with text, or cancels it.
void AnswerInput(FXApp& app, const char* text)
{
    // Runs from a timer inside the modal loop, so the input dialog is the application's modal
    // window.
    auto* dialog = dynamic_cast<FXInputDialog*>(app.getModalWindow());
    ASSERT_NE(dialog, nullptr) << "no input dialog";
    if (text == nullptr)
    {
        // A null text cancels the dialog, so the panel gets no period.
        dialog->handle(dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
        return;
    }
    FindWidget<FXTextField>(dialog)->setText(text);
    // Accepting ends the modal loop, and the panel reads the text from the dialog.
    dialog->handle(dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
}

TEST_F(DigitalIOTest, PeriodicReadingStopsAtOnceEvenAtTheLongestPeriod)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback(kSpiPort)) << gateway.LastError();
    CDigitalIO* panel = NewPanel(gateway.Address(), 3);
    // A button aimed at ID_READ_DIGITAL, so the test can see whether the panel enables manual
    // reading.
    auto* read = new FXButton(frame, "read", nullptr, panel, CDigitalIO::ID_READ_DIGITAL);
    read->create();
    TimerProbe probe;
    // Ends the event loop if a modal dialog never closes, so a missed answer fails the test
    // instead of hanging it.
    EventLoopDeadline deadline(*app, "the end of the modal dialogs");

    probe.Schedule(*app, [&] { AnswerInput(*app, nullptr); });
    // ID_START_READING opens the period dialog; the scheduled answer cancels it.
    Send(panel, CDigitalIO::ID_START_READING);
    EXPECT_FALSE(panel->IsReading()) << "cancelled: nothing started";

    // 30000 sets the longest period; the message below calls it 30 s.
    probe.Schedule(*app, [&] { AnswerInput(*app, "30000"); });
    Send(panel, CDigitalIO::ID_START_READING);
    ASSERT_TRUE(panel->IsReading());
    ASSERT_TRUE(
        RunEventsUntil(*app, [&] { return CountReceived(gateway, SimDeviceType::Spi, SimCommand::kReadDigital) >= 1; }))
        << "the first tick did not read";
    // Each tick writes the outputs before reading, so the first read comes with exactly one write.
    EXPECT_EQ(CountReceived(gateway, SimDeviceType::Spi, SimCommand::kWriteDigital), 1u) << "a tick writes first";
    app->forceRefresh();
    EXPECT_FALSE(read->isEnabled()) << "no reading by hand while the thread reads";

    const auto start = std::chrono::steady_clock::now();
    // A second ID_START_READING while reading stops the reader; it must return well before the 30
    // s period ends.
    Send(panel, CDigitalIO::ID_START_READING);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(panel->IsReading());
    EXPECT_LT(waited, Scaled(std::chrono::seconds(5))) << "stopping waited for the reader's 30 s period";
    app->forceRefresh();
    EXPECT_TRUE(read->isEnabled());
}

TEST_F(DigitalIOTest, AFailingTickStopsTheReadingBeforeItsOneBox)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback(kSpiPort)) << gateway.LastError();
    CDigitalIO* panel = NewPanel(gateway.Address(), 3);
    gateway.InjectFault(SimCommand::Generic(SimDeviceType::Spi, SimCommand::kReadDigital),
                        SimFault{.kind = SimFaultKind::ReturnCode, .returnCode = 4}, SimGateway::kForever);
    TimerProbe probe;
    EventLoopDeadline deadline(*app, "the end of the modal dialogs");
    MessageBoxCloser boxes(*app);
    probe.Schedule(*app, [&] { AnswerInput(*app, "5"); });
    Send(panel, CDigitalIO::ID_START_READING);
    ASSERT_TRUE(RunEventsUntil(*app, [&] { return !boxes.Boxes().empty(); })) << "the failing tick showed no box";
    // The reading is stopped before the box is shown, so no further tick runs while the box waits
    // for an answer.
    EXPECT_FALSE(panel->IsReading());
    const size_t reads = CountReceived(gateway, SimDeviceType::Spi, SimCommand::kReadDigital);
    // Gives the reader time for more ticks at the 5 period, if it were still running, then
    // delivers any that came in.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    app->runWhileEvents();
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(CountReceived(gateway, SimDeviceType::Spi, SimCommand::kReadDigital), reads) << "ticks after the stop";
}

// Counts the ticks that reach the GUI thread.
class TickCounter : public FXObject
{
    FXDECLARE(TickCounter)

public:
    // Counts the tick and, when a thread is set, tells it the tick was handled; returning 1 marks
    // the message as handled.
    long OnTick(FXObject*, FXSelector, void*)
    {
        ++ticks;
        if (thread != nullptr)
            thread->TickHandled();
        return 1;
    }

    int ticks = 0;
    // Left null in the first half of the test, so no tick is ever reported as handled.
    CDigitalIOReadThread* thread = nullptr;
};

// Routes SEL_IO_READ with id 1, the message the read thread is given, to OnTick.
FXDEFMAP(TickCounter) TickCounterMap[] = {FXMAPFUNC(SEL_IO_READ, 1, TickCounter::OnTick)};
FXIMPLEMENT(TickCounter, FXObject, TickCounterMap, ARRAYNUMBER(TickCounterMap))

TEST_F(DigitalIOTest, AtMostOneTickWaitsForTheGuiThread)
{
    FXMessageChannel channel(app.get());
    TickCounter counter;
    {
        // The 5 is the thread's period; FXMessageChannel carries each tick to the GUI thread.
        CDigitalIOReadThread thread(&counter, FXSEL(SEL_IO_READ, 1), &channel, 5);
        ASSERT_TRUE(thread.Start());
        // A GUI thread that does not get round to the ticks for a while.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    app->runWhileEvents();
    // During 200 ms of ticks at most one reached the GUI thread, because none of them was reported
    // handled.
    EXPECT_EQ(counter.ticks, 1);

    CDigitalIOReadThread thread(&counter, FXSEL(SEL_IO_READ, 1), &channel, 5);
    // The thread is set before it starts, so the first tick is already reported back.
    counter.thread = &thread;
    ASSERT_TRUE(thread.Start());
    // Each TickHandled lets the thread send the next tick, so the count keeps rising.
    EXPECT_TRUE(RunEventsUntil(*app, [&] { return counter.ticks >= 4; })) << "handled ticks are followed by new ones";
}

TEST_F(DigitalIOTest, RegisterSettingsAreSavedOnlyWithOk)
{
    // No connection is needed: the settings dialog only edits the calibration in memory and in the
    // registry.
    CDigitalIO* panel = NewPanel("127.0.0.1", 7);
    TimerProbe probe;
    EventLoopDeadline deadline(*app, "the end of the modal dialogs");
    MessageBoxCloser boxes(*app);
    std::string title;
    const auto edit = [&](const char* label, const char* text)
    {
        FXTextField* field = FieldAfter(app->getModalWindow(), label);
        ASSERT_NE(field, nullptr) << label;
        // TRUE notifies the field's target, as a typed edit would, so the dialog takes the text.
        field->setText(text, TRUE);
    };
    const auto press = [&](FXSelector id)
    {
        FXWindow* dialog = app->getModalWindow();
        dialog->handle(dialog, FXSEL(SEL_COMMAND, id), nullptr);
    };

    probe.Schedule(*app,
                   [&]
                   {
                       // Read inside the timer, because the dialog is gone once the Send below
                       // returns.
                       title = dynamic_cast<FXTopWindow*>(app->getModalWindow())->getTitle().text();
                       edit("Input value 1", "1000");
                       edit("Output value 2", "50");
                       press(FXDialogBox::ID_ACCEPT);
                   });
    // ID_REGISTER_SETTINGS plus the register index opens that register's dialog; index 2 is titled
    // AR2.
    Send(panel, CDigitalIO::ID_REGISTER_SETTINGS + 2);
    EXPECT_EQ(title, "Settings register AR2");
    EXPECT_EQ(panel->GetCalibration(2).x1, 1000);
    FXRegistry& registry = app->reg();
    // Registry keys count registers from 1, so index 2 is stored under FX3.
    EXPECT_EQ(registry.readIntEntry("FXLinear", "FX3-X1", 0), 1000);
    EXPECT_DOUBLE_EQ(registry.readRealEntry("FXLinear", "FX3-Y2", 0.0), 50.0);
    // Register 0 keeps its default input 12800, and register 3 its default output 100; both are
    // written along with the edited one.
    EXPECT_EQ(registry.readIntEntry("FXLinear", "FX1-X1", 0), 12800) << "all four registers are written";
    EXPECT_DOUBLE_EQ(registry.readRealEntry("FXLinear", "FX4-Y2", 0.0), 100.0);

    // Closed without "&OK": the edits are gone.
    probe.Schedule(*app,
                   [&]
                   {
                       edit("Input value 1", "5");
                       press(FXDialogBox::ID_CANCEL);
                   });
    Send(panel, CDigitalIO::ID_REGISTER_SETTINGS + 0);
    // Cancel discards the edit, so input 1 keeps its default of 12800.
    EXPECT_EQ(panel->GetCalibration(0).x1, 12800);

    // Equal inputs are refused and the box stays open.
    bool stayedOpen = false;
    probe.Schedule(*app,
                   [&]
                   {
                       // 64000 equals the default input value 2, and two equal inputs give no line
                       // to calibrate with.
                       edit("Input value 1", "64000");
                       press(FXDialogBox::ID_ACCEPT);
                       // Still shown after accept means the dialog refused to close on the equal
                       // inputs.
                       stayedOpen = app->getModalWindow() != nullptr && app->getModalWindow()->shown();
                       press(FXDialogBox::ID_CANCEL);
                   });
    Send(panel, CDigitalIO::ID_REGISTER_SETTINGS + 1);
    EXPECT_TRUE(stayedOpen);
    // The refusal shows one box, titled "Incorrect value", which MessageBoxCloser closes.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].title, "Incorrect value");
    EXPECT_EQ(panel->GetCalibration(1).x1, 12800);
}

TEST_F(DigitalIOTest, CalibrationFromTheRegistryWithEqualInputsFallsBackToTheDefaultsInMemoryOnly)
{
    // Register 0 gets only a new X1; register 1 gets X1 = X2 = 500, which cannot define a line.
    app->reg().writeIntEntry("FXLinear", "FX1-X1", 1000);
    app->reg().writeIntEntry("FXLinear", "FX2-X1", 500);
    app->reg().writeIntEntry("FXLinear", "FX2-X2", 500);
    app->reg().writeRealEntry("FXLinear", "FX2-Y2", 7.0);
    CDigitalIO* panel = NewPanel("127.0.0.1", 7);
    EXPECT_EQ(panel->GetCalibration(0).x1, 1000);
    EXPECT_EQ(panel->GetCalibration(0).x2, 64000);
    // Register 1 falls back to all its defaults, 12800, 64000 and 100, and ignores its stored Y2
    // of 7 too.
    EXPECT_EQ(panel->GetCalibration(1).x1, 12800);
    EXPECT_EQ(panel->GetCalibration(1).x2, 64000);
    EXPECT_FLOAT_EQ(panel->GetCalibration(1).y2, 100.0f);

    // The fallback holds in memory only: accepting another register leaves the stored
    // entries of this one alone, accepting this one stores what the user saw.
    TimerProbe probe;
    EventLoopDeadline deadline(*app, "the end of the register dialogs");
    const auto accept = [&]
    {
        FXWindow* dialog = app->getModalWindow();
        dialog->handle(dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
    };
    probe.Schedule(*app, accept);
    panel->handle(panel, FXSEL(SEL_COMMAND, CDigitalIO::ID_REGISTER_SETTINGS + 0), nullptr);
    FXRegistry& registry = app->reg();
    // Accepting register 0 leaves register 1's stored entries, equal inputs and all, as they were.
    EXPECT_EQ(registry.readIntEntry("FXLinear", "FX2-X1", 0), 500);
    EXPECT_EQ(registry.readIntEntry("FXLinear", "FX2-X2", 0), 500);
    EXPECT_DOUBLE_EQ(registry.readRealEntry("FXLinear", "FX2-Y2", 0.0), 7.0);
    EXPECT_EQ(registry.readIntEntry("FXLinear", "FX1-X1", 0), 1000);
    EXPECT_EQ(registry.readIntEntry("FXLinear", "FX3-X2", 0), 64000);
    probe.Schedule(*app, accept);
    panel->handle(panel, FXSEL(SEL_COMMAND, CDigitalIO::ID_REGISTER_SETTINGS + 1), nullptr);
    // Accepting register 1 stores the defaults its dialog showed.
    EXPECT_EQ(registry.readIntEntry("FXLinear", "FX2-X1", 0), 12800);
    EXPECT_DOUBLE_EQ(registry.readRealEntry("FXLinear", "FX2-Y2", 0.0), 100.0);

    // The results fit a line through (x1, y1) and (x2, y2), taken from the arguments after the
    // first in that order.
    EXPECT_DOUBLE_EQ(CDigitalIO::Calibrate(12800, 12800, 0, 64000, 100), 0.0);
    EXPECT_DOUBLE_EQ(CDigitalIO::Calibrate(64000, 12800, 0, 64000, 100), 100.0);
    EXPECT_DOUBLE_EQ(CDigitalIO::Calibrate(0, 12800, 0, 64000, 100), -25.0);
    // With x1 = 0, y1 = 10, x2 = 10 and y2 = 20: 10 + (5 - 0) * (20 - 10) / (10 - 0) = 15.
    EXPECT_DOUBLE_EQ(CDigitalIO::Calibrate(5, 0, 10, 10, 20), 15.0);
}

TEST_F(DigitalIOTest, AddressAndTypeTravelAsOneText)
{
    CDigitalIO* panel = NewPanel("10.0.0.1", 3);
    // The text is the address, a slash, then the type's name from DeviceTypeToText.
    EXPECT_EQ(panel->GetAddressAndType(), ("10.0.0.1/" + DeviceTypeToText(3)).c_str());
    panel->SetAddressAndType(("10.0.0.2/" + DeviceTypeToText(7)).c_str());
    EXPECT_EQ(panel->GetAddress(), "10.0.0.2");
    EXPECT_EQ(panel->GetAddressAndType(), ("10.0.0.2/" + DeviceTypeToText(7)).c_str());
    // A type name that is not known changes only the address; the type stays 7.
    panel->SetAddressAndType("10.0.0.3/no such type");
    EXPECT_EQ(panel->GetAddressAndType(), ("10.0.0.3/" + DeviceTypeToText(7)).c_str()) << "the type stays";
    // Without a slash only the address is set.
    panel->SetAddressAndType("10.0.0.4");
    EXPECT_EQ(panel->GetAddress(), "10.0.0.4");
}
} // namespace
