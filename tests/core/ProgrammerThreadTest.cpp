// The worker thread runs one operation and reports through the progress interface.

#include "ProgrammerTestSupport.h"

#include "IProgressDialog.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
// One notification as the dialog received it: value holds the byte count for TOTAL and PROGRESS
// and the result for FINISHED, and text is filled only for TEXT.
struct Event
{
    enum Kind
    {
        TOTAL,
        PROGRESS,
        TEXT,
        FINISHED
    } kind;
    long long value;
    std::string text;
};

// Records every notification, as the worker thread delivers them.
class RecordingDialog : public IProgressDialog
{
public:
    // The worker is deleted in the derived destructor because these members are destroyed before
    // the base is, so a worker still reporting could otherwise reach a mutex, condition and vector
    // that are already gone.
    ~RecordingDialog() override { DeleteThread(); }

    void SetTotal(int bytes) override { Add({Event::TOTAL, bytes, {}}); }
    void AddProgress(int bytes) override { Add({Event::PROGRESS, bytes, {}}); }
    void SetStatusText(const char* text) override { Add({Event::TEXT, 0, text}); }
    void Finished(int result) override { Add({Event::FINISHED, result, {}}); }

    // The events once Finished has come.
    std::vector<Event> WaitForFinish()
    {
        std::unique_lock lock(m_oMutex);
        // The predicate looks only at the last event, so the wait ends as soon as FINISHED is
        // recorded; on a time-out the events so far are still returned, after the failed
        // expectation.
        const bool finished =
            m_oChanged.wait_for(lock, Scaled(std::chrono::seconds(30)),
                                [this] { return !m_oEvents.empty() && m_oEvents.back().kind == Event::FINISHED; });
        EXPECT_TRUE(finished) << "the operation did not finish within 30 s";
        return m_oEvents;
    }
    // Waits until a status text holding part has come.
    bool WaitForText(const std::string& part)
    {
        std::unique_lock lock(m_oMutex);
        return m_oChanged.wait_for(lock, Scaled(std::chrono::seconds(30)),
                                   [&]
                                   {
                                       // Every event is searched on each wake-up, so a text that
                                       // came before this call also counts.
                                       for (const Event& event : m_oEvents)
                                           if (event.kind == Event::TEXT && event.text.find(part) != std::string::npos)
                                               return true;
                                       return false;
                                   });
    }

private:
    void Add(Event event)
    {
        std::lock_guard lock(m_oMutex);
        m_oEvents.push_back(std::move(event));
        // Notifying while the lock is held wakes any waiter, and each waiter re-checks its
        // predicate against the new event.
        m_oChanged.notify_all();
    }

    std::mutex m_oMutex;
    std::condition_variable m_oChanged;
    std::vector<Event> m_oEvents;
};

class ProgrammerThread : public SimulatedPart
{
protected:
    // The mode goes to the dialog before CreateProgrammer, and the engine is then pointed at the
    // simulated gateway and given the part type by name; image may be null, as the clear tests
    // pass.
    CHexProgrammer* Configure(RecordingDialog& dialog, CHexfile* image, const char* type, ProgrammerMode mode,
                              EraseType eraseType)
    {
        dialog.SetMode(mode);
        CHexProgrammer* engine = dialog.CreateProgrammer(image);
        engine->SetConnection(m_oGateway.Address().c_str(), m_oGateway.Port());
        engine->SetSpiParameters(1000000, 2, 0, 0, eraseType);
        engine->SetStepTimeout(Scaled(10000));
        engine->SetDevice(BuiltinType(type));
        return engine;
    }
};

// The sum is kept in long long so that many int values cannot overflow it; a write and verify of
// 1000 bytes give 2000 for PROGRESS.
long long Sum(const std::vector<Event>& events, Event::Kind kind)
{
    long long sum = 0;
    for (const Event& event : events)
        if (event.kind == kind)
            sum += event.value;
    return sum;
}

size_t Count(const std::vector<Event>& events, Event::Kind kind)
{
    return std::count_if(events.begin(), events.end(), [kind](const Event& e) { return e.kind == kind; });
}
} // namespace

TEST_F(ProgrammerThread, WriteReportsInOrder)
{
    Attach("M25P80");
    CHexfile image;
    const auto data = Pattern(1000, 3);
    image.AddBlock(0x100, data.data(), 1000);
    RecordingDialog dialog;
    Configure(dialog, &image, "M25P80", PROGRAMMER_MODE_WRITE, ERASE_TYPE_AUTOMATIC);
    ASSERT_TRUE(dialog.Start());
    const std::vector<Event> events = dialog.WaitForFinish();

    // The start text, then the total of the write with its first progress.
    ASSERT_GE(events.size(), 6u);
    // The operation opens with a zero PROGRESS even before the start text; the zero at index 3 is
    // the write's own first report, after its TOTAL.
    EXPECT_EQ(events[0].kind, Event::PROGRESS);
    EXPECT_EQ(events[0].value, 0);
    EXPECT_EQ(events[1].kind, Event::TEXT);
    EXPECT_EQ(events[1].text, "Start writing ... ");
    EXPECT_EQ(events[2].kind, Event::TOTAL);
    EXPECT_EQ(events[2].value, 1000);
    EXPECT_EQ(events[3].kind, Event::PROGRESS);
    EXPECT_EQ(events[3].value, 0);
    // Write and verify each report the total once and every byte once.
    EXPECT_EQ(Count(events, Event::TOTAL), 2u);
    EXPECT_EQ(Sum(events, Event::PROGRESS), 2000);
    // The report comes as the last text, then the result.
    const Event& report = events[events.size() - 2];
    EXPECT_EQ(report.kind, Event::TEXT);
    // rfind at position 0 can match only at the start, so this checks that the report begins with
    // the text; it is at size - 2 because the last event is FINISHED.
    EXPECT_EQ(report.text.rfind("EEPPROM data successful transferred:\nErase time: ", 0), 0u) << report.text;
    EXPECT_EQ(events.back().value, 0);
    // The part's bytes at 0x100 must equal the pattern, so the block's address in the image is
    // kept on the part.
    EXPECT_EQ(m_pPart->Peek(0x100, 1000), data);
}

TEST_F(ProgrammerThread, ClearByChipEraseReportsNoTotal)
{
    Attach("M25P80");
    RecordingDialog dialog;
    // A clear by full erase needs no image; no TOTAL means no byte count is announced, and the
    // report has no write time.
    Configure(dialog, nullptr, "M25P80", PROGRAMMER_MODE_CLEAR, ERASE_TYPE_FULL);
    ASSERT_TRUE(dialog.Start());
    const std::vector<Event> events = dialog.WaitForFinish();
    EXPECT_EQ(Count(events, Event::TOTAL), 0u);
    EXPECT_EQ(events[1].text, "Start clearing ... ");
    const std::string& report = events[events.size() - 2].text;
    EXPECT_EQ(report.rfind("EEPPROM data successful transferred:\nErase time: ", 0), 0u) << report;
    EXPECT_EQ(report.find("Write time"), std::string::npos);
    EXPECT_EQ(events.back().value, 0);
}

TEST_F(ProgrammerThread, VerifyHasNoStartTextAndReadFailureEmptiesTheImage)
{
    Attach("M95040");
    CHexfile image;
    // A 32-byte block with no data supplied, whose range the verify and the read both cover.
    image.AddBlock(0, nullptr, 32);
    {
        RecordingDialog dialog;
        Configure(dialog, &image, "M95040", PROGRAMMER_MODE_VERIFY, ERASE_TYPE_NONE);
        ASSERT_TRUE(dialog.Start());
        const std::vector<Event> events = dialog.WaitForFinish();
        // A verify starts with its TOTAL and has no start text, so its first text is the first
        // read packet.
        EXPECT_EQ(events[0].kind, Event::TOTAL);
        const auto firstText =
            std::find_if(events.begin(), events.end(), [](const Event& e) { return e.kind == Event::TEXT; });
        ASSERT_NE(firstText, events.end());
        EXPECT_EQ(firstText->text.rfind("Reading at address 0x00000000(1bytes).", 0), 0u);
    }
    SimFault fault;
    fault.kind = SimFaultKind::ReturnCode;
    // A return-code fault on the SPI data request makes the read fail, so its report ends in the
    // error line.
    m_oGateway.InjectFault(SimCommand::kSpiDataReq, fault, 1);
    RecordingDialog dialog;
    Configure(dialog, &image, "M95040", PROGRAMMER_MODE_READ, ERASE_TYPE_NONE);
    ASSERT_TRUE(dialog.Start());
    const std::vector<Event> events = dialog.WaitForFinish();
    EXPECT_EQ(events.back().value, 0x3FF);
    EXPECT_NE(events[events.size() - 2].text.find("\nError occured: Nexbrid command failed"), std::string::npos);
    // After the failed read the image holds no block at all, not even the 32 bytes it had.
    EXPECT_TRUE(image.GetBlocks().empty());
}

TEST_F(ProgrammerThread, CancelFromAnotherThread)
{
    // The part stays busy, so the write waits on the status register, which gives the cancel a
    // known point at which to arrive.
    Attach("M25P80").SetHeldBusy(true);
    CHexfile image;
    image.AddBlock(0, nullptr, 256);
    RecordingDialog dialog;
    Configure(dialog, &image, "M25P80", PROGRAMMER_MODE_WRITE, ERASE_TYPE_NONE);
    ASSERT_TRUE(dialog.Start());
    ASSERT_TRUE(dialog.WaitForText("Wait for status register"));
    dialog.Cancel();
    const std::vector<Event> events = dialog.WaitForFinish();
    EXPECT_EQ(events.back().value, PROGRAMMER_CANCELLED);
    dialog.Cancel(); // the engine is gone by now: nothing happens

    // A cancel that comes before the start is not lost.
    m_pPart->SetHeldBusy(false);
    RecordingDialog early;
    Configure(early, &image, "M25P80", PROGRAMMER_MODE_WRITE, ERASE_TYPE_NONE);
    // Here nothing holds the part busy, so only the cancel kept from before Start can end this
    // write as cancelled.
    early.Cancel();
    ASSERT_TRUE(early.Start());
    EXPECT_EQ(early.WaitForFinish().back().value, PROGRAMMER_CANCELLED);
}

// Deleting the worker waits for the operation and does not cancel it: a batch job
// whose window goes away still ends with its own result.
TEST_F(ProgrammerThread, DeletingTheWorkerLetsTheOperationFinish)
{
    Attach("M25P80").SetTimeScale(0.05);
    RecordingDialog dialog;
    Configure(dialog, nullptr, "M25P80", PROGRAMMER_MODE_CLEAR, ERASE_TYPE_FULL);
    ASSERT_TRUE(dialog.Start());
    // Waiting for the bulk-erase text makes sure the worker is inside the erase when it is
    // deleted.
    ASSERT_TRUE(dialog.WaitForText("Bulk erasing"));
    dialog.DeleteThread();
    EXPECT_EQ(dialog.WaitForFinish().back().value, 0);
    // All bytes 0xFF show that the erase ran to its end even though DeleteThread was called during
    // it.
    EXPECT_TRUE(m_pPart->Contents() == std::vector<uint8_t>(m_pPart->Size(), 0xFF));
}

TEST_F(ProgrammerThread, StartNeedsAnEngine)
{
    RecordingDialog dialog;
    // Without Configure no engine exists, so Start refuses and returns false.
    EXPECT_FALSE(dialog.Start());
}
