/*
 * Tests of the trace server: how a Trace.ini text sets its level masks, outputs and monitor
 * settings, how clients get ids and names, and what the worker writes. Most tests build a
 * CRecordingServer from an ini text and publish it with CPublished, so COrvTrace objects find it,
 * register on first write and post to its queue. The tests then read what the worker wrote, either
 * from the shared Log that outlives the server or from a counting sink. Destroying a server runs
 * Shutdown, which must write out the queue and wait for references still held.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "COrvThread.h"
#include "COrvTrace.h"
#include "StandardError.h"
#include "TraceTestSupport.h"

// The result sets every bit from bit 0 up to the highest set bit, clipped to the low six bits. For
// example 5 (0b101) gives 7, and 0x11 gives 0x1F. A bit above the six, as in 0x40, gives 0x3F, and
// 0 stays 0.
TEST(TraceServerTest, CumulativeLevelMask)
{
    const std::pair<unsigned, unsigned> oCases[] = {
        {0, 0},    {1, 1},       {2, 3},     {3, 3},     {5, 7},       {7, 7},
        {8, 0x0F}, {0x11, 0x1F}, {16, 0x1F}, {32, 0x3F}, {0x40, 0x3F}, {0xFFFFFFFFu, 0x3F},
    };
    for (const auto& [uMask, uExpected] : oCases)
    {
        EXPECT_EQ(COrvTraceServer::CumulativeLevelMask(uMask), uExpected) << uMask;
    }
}

TEST(TraceServerTest, OptionsGiveLevelMaskAndClientMask)
{
    struct Case
    {
        const char* ini;
        unsigned levelMask;
        unsigned clientMask;
    };
    // Each level option sets one bit: Error=1 sets 0x01, Warning=1 sets 0x02, Info=1 sets 0x04,
    // and Debug=1, 2 or 3 sets 0x08, 0x10 or 0x20. When no option sets a bit, as with Debug=4 or
    // an unreadable value, the mask stays 0x01. The client mask is the cumulative mask of the
    // level mask, so 0x24 gives 0x3F.
    const Case oCases[] = {
        {"", 0x01, 0x01},
        {"[Trace]\nError=1\nDebug=2\n", 0x11, 0x1F},
        {"[Trace]\nDebug=4\n", 0x01, 0x01},
        {"[Trace]\nDebug=1\n", 0x08, 0x0F},
        {"[Trace]\nDebug=3\nInfo=1\n", 0x24, 0x3F},
        {"[Trace]\nWarning=1\nInfo=1\n", 0x06, 0x07},
        {"[Trace]\nInfo=x\n", 0x01, 0x01},
    };
    for (const Case& oCase : oCases)
    {
        CRecordingServer oServer(oCase.ini);
        CPublished oPublished(oServer);
        EXPECT_EQ(oServer.GetLevelMask(), oCase.levelMask) << oCase.ini;
        COrvTrace oTrace("CDevice");
        // IsEnabled hands back a held server that must be released. After the call, the trace's
        // own mask equals the server's client mask.
        if (COrvTraceServer* poServer = oTrace.IsEnabled(TRACE_ERROR))
        {
            poServer->Release();
        }
        EXPECT_EQ(oTrace.GetLevelMask(), oCase.clientMask) << oCase.ini;
        // Also for an id without a record.
        EXPECT_EQ(oServer.GetClientLevelMask(999), oCase.clientMask) << oCase.ini;
    }
}

TEST(TraceServerTest, OptionsOfOutputsAndMonitor)
{
    // An empty text gives every default, including the login's user name.
    CRecordingServer oDefaults("");
    EXPECT_FALSE(oDefaults.IsConsoleOutput());
    EXPECT_FALSE(oDefaults.IsMonitorOn());
    EXPECT_FALSE(oDefaults.IsSaveMessages());
    EXPECT_EQ(oDefaults.GetMonitorAddress(), "127.0.0.1");
    EXPECT_EQ(oDefaults.GetMonitorPort(), 15000);
    EXPECT_EQ(oDefaults.GetMaxConnections(), 0u);
    EXPECT_EQ(oDefaults.GetReserveConnections(), 0u);
    std::string sUser;
    std::string sPassword;
    oDefaults.GetLogin(sUser, sPassword);
    EXPECT_EQ(sUser, "quillmark");

    // These options come from two sections: the output switches from [Trace] and the monitor's
    // address, port and connection counts from [Monitor].
    CRecordingServer oSet("[Trace]\nConsoleOutput=1\nMonitorOn=1\nSaveMsg=1\n"
                          "[Monitor]\nIPAddress=127.0.0.2\nPort=16001\nMaxConnections=4\nReserveConnections=2\n");
    EXPECT_TRUE(oSet.IsConsoleOutput());
    EXPECT_TRUE(oSet.IsMonitorOn());
    EXPECT_TRUE(oSet.IsSaveMessages());
    EXPECT_EQ(oSet.GetMonitorAddress(), "127.0.0.2");
    EXPECT_EQ(oSet.GetMonitorPort(), 16001);
    EXPECT_EQ(oSet.GetMaxConnections(), 4u);
    EXPECT_EQ(oSet.GetReserveConnections(), 2u);
}

// A port outside the range is named in a warning line; one that is no number is
// unreadable as every other value and keeps the default in silence.
TEST(TraceServerTest, MonitorPortOutsideTheTcpRangeGivesTheDefault)
{
    for (const char* pszPort : {"0", "-1", "65536", "70000", "port"})
    {
        int iPort = 0;
        const std::string sWarning = StandardErrorOf(
            [&]
            {
                CRecordingServer oServer(std::string("[Monitor]\nPort=") + pszPort + "\n");
                iPort = oServer.GetMonitorPort();
            });
        EXPECT_EQ(iPort, 15000) << pszPort;
        const bool bNumber = std::string(pszPort) != "port";
        // A numeric port outside the range gives exactly one warning line. The text "port" gives
        // none.
        EXPECT_EQ(SplitLines(sWarning).size(), bNumber ? 1u : 0u) << sWarning;
        EXPECT_EQ(sWarning.find(std::string("warning: ")) != std::string::npos &&
                      sWarning.find(std::string("Trace.ini: [Monitor] Port ") + pszPort +
                                    " is outside 1 to 65535; the trace monitor service uses port 15000\n") !=
                          std::string::npos,
                  bNumber)
            << sWarning;
    }
    // 65535 is the highest port accepted, and it passes without a warning.
    int iHighest = 0;
    EXPECT_EQ(StandardErrorOf(
                  [&]
                  {
                      CRecordingServer oHighest("[Monitor]\nPort=65535\n");
                      iHighest = oHighest.GetMonitorPort();
                  }),
              "");
    EXPECT_EQ(iHighest, 65535);
}

TEST(TraceServerTest, MissingOptionFileKeepsDefaults)
{
    CRecordingServer oServer;
    // The default CRecordingServer has already loaded SaveMsg=1. Expecting it off here shows that
    // a file missing from the empty scratch directory puts the defaults back instead of keeping
    // the earlier options.
    oServer.LoadOptions(ScratchDirectory().Path() + "Trace.ini");
    EXPECT_EQ(oServer.GetLevelMask(), 1u);
    EXPECT_FALSE(oServer.IsSaveMessages());
}

TEST(TraceServerTest, ClientListAndNames)
{
    CRecordingServer oServer;
    CPublished oPublished(oServer);
    COrvTrace oFirst("CFirst", "one");
    COrvTrace oSecond("CSecond");
    // Ids follow the order of first writes, not of construction, so oSecond gets 1.
    oSecond.WriteText(TRACE_ERROR, "x", nullptr);
    oFirst.WriteText(TRACE_ERROR, "x", nullptr);
    // The stale entry must be gone afterwards: GetClientList replaces the list's content.
    std::list<COrvTraceServer::ClientEntry> oList{{7, "stale"}};
    oServer.GetClientList(oList);
    ASSERT_EQ(oList.size(), 2u);
    EXPECT_EQ(oList.front().id, 1);
    EXPECT_EQ(oList.front().name, "/CSecond");
    EXPECT_EQ(oList.back().id, 2);
    EXPECT_EQ(oList.back().name, "one/CFirst");
    // An id no client holds gives an empty name.
    EXPECT_EQ(oServer.GetClientName(3), "");
}

TEST(TraceServerTest, EveryMessageQueuedBeforeShutdownIsWritten)
{
    auto poServer = std::make_unique<CRecordingServer>();
    const std::shared_ptr<CRecordingServer::Log> poLog = poServer->GetLog();
    for (int i = 0; i < 2000; ++i)
    {
        // These messages go straight into the queue with sender id 1. No trace is involved.
        poServer->AddMessage(std::make_unique<COrvTraceMessage>(TRACE_ERROR, 1, std::to_string(i).c_str()));
    }
    // Destroying the server runs Shutdown, which must write all 2000 messages in order before it
    // returns.
    poServer.reset();
    const std::vector<CRecordingServer::Record> oRecords = poLog->Records();
    ASSERT_EQ(oRecords.size(), 2000u);
    for (int i = 0; i < 2000; ++i)
    {
        ASSERT_EQ(oRecords[i].text, std::to_string(i));
    }
}

namespace
{
// A server without log file or console whose worker takes nothing until it is let.
class CHeldServer : public COrvTraceServer
{
public:
    // Shutdown runs here so that the derived overrides are still in place while the queue drains.
    ~CHeldServer() override { Shutdown(); }
    // While this returns false, the worker takes nothing from the queue, so messages pile up.
    bool IsReady() override { return m_bReady; }
    bool WriteMessage(const COrvTraceMessage&, const char*) override { return true; }
    void Let() { m_bReady = true; }

private:
    std::atomic<bool> m_bReady{false};
};

// An added output that counts the lines it gets and those it is told were left out.
class CCountingSink : public COrvTraceSink
{
public:
    // The count is atomic because the worker calls this while the test thread reads Lines.
    void Write(const std::vector<Line>& batch) override { m_uLines += batch.size(); }
    void LeaveOut(const std::vector<COrvTraceLeftOut::Count>& leftOut) override
    {
        // The lock keeps the count and the names consistent with each other for readers.
        COrvLock oLock(m_oMutex);
        for (const COrvTraceLeftOut::Count& roCount : leftOut)
        {
            m_uLeftOut += roCount.count;
            m_oNames.insert(roCount.name);
        }
    }
    std::size_t Lines() const { return m_uLines; }
    std::size_t LeftOut()
    {
        COrvLock oLock(m_oMutex);
        return m_uLeftOut;
    }
    std::set<std::string> Names()
    {
        COrvLock oLock(m_oMutex);
        return m_oNames;
    }

private:
    std::atomic<std::size_t> m_uLines{0};
    COrvMutex m_oMutex;
    std::size_t m_uLeftOut = 0;
    std::set<std::string> m_oNames;
};
} // namespace

// Without the log file and the console the queue serves the added outputs alone: while
// the worker is behind it holds a bounded number of messages, by count or by text, and
// the outputs are told of the rest, by sender.
TEST(TraceServerTest, QueueForTheAddedOutputsAloneIsBounded)
{
    // One case bounds the queue by count with tiny texts. The other bounds it by size: with
    // 4096-byte texts, MaxQueuedBytesForOutputs / 4096 messages fit.
    const struct
    {
        std::size_t textSize;
        std::size_t queued;
    } oCases[] = {
        {4, COrvTraceServer::MaxQueuedForOutputs},
        {4096, COrvTraceServer::MaxQueuedBytesForOutputs / 4096},
    };
    for (const auto& oCase : oCases)
    {
        CCountingSink oSink;
        {
            CHeldServer oServer;
            oServer.AddSink(oSink);
            CPublished oPublished(oServer);
            COrvTrace oTrace("CSensor", "probe");
            const std::string sText(oCase.textSize, 'x');
            // The last, posted once the worker may take them, wakes it.
            const std::size_t uTotal = 3 * oCase.queued;
            for (std::size_t i = 0; i < uTotal; ++i)
            {
                if (i + 1 == uTotal)
                {
                    oServer.Let();
                }
                oTrace.WriteText(TRACE_ERROR, sText.c_str(), nullptr);
            }
            // Every message must end up either written or counted as left out, so the two sums
            // reach the total.
            EXPECT_TRUE(WaitUntil([&] { return oSink.Lines() + oSink.LeftOut() == uTotal; }))
                << oSink.Lines() << " lines and " << oSink.LeftOut() << " left out of " << uTotal;
            // The last may find the queue taken already, and be queued itself.
            EXPECT_GE(oSink.Lines(), oCase.queued) << oCase.textSize;
            EXPECT_LE(oSink.Lines(), oCase.queued + 1) << oCase.textSize;
            // The left-out counts are reported under the sender's full name, instance/class.
            EXPECT_EQ(oSink.Names(), std::set<std::string>{"probe/CSensor"});
            oServer.RemoveSink(oSink);
        }
    }
    // The log file keeps every line.
    auto poServer = std::make_unique<CRecordingServer>();
    const std::shared_ptr<CRecordingServer::Log> poLog = poServer->GetLog();
    // A CRecordingServer has SaveMsg on, so all twice-the-bound messages must be kept, with no
    // bound.
    for (std::size_t i = 0; i < 2 * COrvTraceServer::MaxQueuedForOutputs; ++i)
    {
        poServer->AddMessage(std::make_unique<COrvTraceMessage>(TRACE_ERROR, 1, "kept"));
    }
    poServer.reset();
    EXPECT_EQ(poLog->Records().size(), 2 * COrvTraceServer::MaxQueuedForOutputs);
}

TEST(TraceServerTest, ShutdownWaitsForOutstandingReferences)
{
    auto poServer = std::make_unique<CRecordingServer>();
    // Once published, GetInstance hands back the server with a reference the holder must Release.
    COrvTraceServer::SetInstance(poServer.get());
    COrvTraceServer* poHeld = COrvTraceServer::GetInstance();
    ASSERT_EQ(poHeld, poServer.get());
    std::atomic<bool> bReleased{false};
    std::thread oHolder(
        [&]
        {
            // The pause makes the destruction below reach Shutdown while the reference is still
            // held.
            SleepFor(0, 200);
            bReleased = true;
            poHeld->Release();
        });
    poServer.reset();
    // This is true only if Shutdown blocked until the holder thread released the reference.
    EXPECT_TRUE(bReleased.load());
    oHolder.join();
    // Shutdown has also withdrawn the published instance.
    EXPECT_EQ(COrvTraceServer::GetInstance(), nullptr);
}

TEST(TraceServerTest, ConsoleOutputWritesBlankSeparatedLines)
{
    std::ostringstream oCaptured;
    // std::cout is redirected into oCaptured. It is restored only after the server's scope ends,
    // so every line the worker writes during shutdown is captured.
    std::streambuf* poOld = std::cout.rdbuf(oCaptured.rdbuf());
    std::shared_ptr<CRecordingServer::Log> poLog;
    {
        CRecordingServer oServer("[Trace]\nConsoleOutput=1\nInfo=1\n");
        poLog = oServer.GetLog();
        CPublished oPublished(oServer);
        COrvTrace oTrace("CDevice", "dev");
        // The newline inside the text comes out as a blank, keeping the message on one line.
        oTrace.WriteText(TRACE_INFO, "two\nlines", nullptr);
        // Sender 77 has no client record, so its name is empty, which leaves two blanks after
        // ERROR.
        oServer.AddMessage(std::make_unique<COrvTraceMessage>(TRACE_ERROR, 77, "no record"));
    }
    std::cout.rdbuf(poOld);
    // Without SaveMsg nothing reaches WriteMessage.
    EXPECT_TRUE(poLog->Records().empty());
    const std::vector<std::string> oLines = SplitLines(oCaptured.str());
    ASSERT_GE(oLines.size(), 2u);
    EXPECT_TRUE(IsStampedLine(oLines[0], " INFO dev/CDevice two lines")) << oLines[0];
    EXPECT_TRUE(IsStampedLine(oLines[1], " ERROR  no record")) << oLines[1];
}
