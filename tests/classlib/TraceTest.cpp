/*
 * Tests of the client side of tracing: how COrvTrace names are built, how the location suffix and
 * level names are formatted, and how a trace behaves with and without a published server. With a
 * server, a trace registers and gets an id on its first write. Its name is looked up when the
 * worker writes each message, and it is forgotten once it is destroyed and its messages are out.
 * WaitForBatch makes the worker write out the queue before the records are read.
 */
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <thread>
#include <vector>

#include "COrvTrace.h"
#include "TraceTestSupport.h"

namespace
{
std::list<COrvTraceServer::ClientEntry> ClientList(COrvTraceServer& server)
{
    std::list<COrvTraceServer::ClientEntry> oList;
    server.GetClientList(oList);
    return oList;
}

// Writes text through trace with the logging pattern.
void Post(COrvTrace& trace, int level, const char* text)
{
    // IsEnabled gives null when no server is published or the level is masked off. Otherwise the
    // server it gives is passed to Write.
    if (COrvTraceServer* poServer = trace.IsEnabled(level))
    {
        std::ostringstream oText;
        oText << text;
        trace.Write(level, oText, poServer);
    }
}
} // namespace

TEST(TraceNamingTest, ConstructorNames)
{
    COrvTrace oDev("CDevice", "Dev");
    COrvTrace oUnnamed("CDevice");
    // A child's instance name is its parent's instance name, a colon, then its own name.
    COrvTrace oChild("COrvEvent", "m_oConnected", &oDev);
    // A null class name becomes "-".
    COrvTrace oNullClass(nullptr, "x");
    EXPECT_EQ(oUnnamed.GetClassName(), "CDevice");
    EXPECT_EQ(oUnnamed.GetInstanceName(), "");
    EXPECT_EQ(oChild.GetInstanceName(), "Dev:m_oConnected");
    EXPECT_EQ(oNullClass.GetClassName(), "-");
    // Before any server is used, the id is -1 and the mask is ERROR|WARNING.
    EXPECT_EQ(oDev.GetId(), -1);
    EXPECT_EQ(oDev.GetLevelMask(), unsigned(TRACE_ERROR | TRACE_WARNING));
}

TEST(TraceNamingTest, ComposeTraceName)
{
    COrvTrace oDev("CDevice", "Dev");
    COrvTrace oUnnamed("CDevice");
    EXPECT_EQ(COrvTrace::ComposeTraceName("m_oConnected", &oDev), "Dev:m_oConnected");
    // An unnamed parent still adds the colon. Without a parent only the name remains, and with
    // both null the result is empty.
    EXPECT_EQ(COrvTrace::ComposeTraceName("m_oConnected", &oUnnamed), ":m_oConnected");
    EXPECT_EQ(COrvTrace::ComposeTraceName(nullptr, &oDev), "Dev:");
    EXPECT_EQ(COrvTrace::ComposeTraceName("name", nullptr), "name");
    EXPECT_EQ(COrvTrace::ComposeTraceName(nullptr, nullptr), "");
}

TEST(TraceNamingTest, GlobalTrace)
{
    EXPECT_EQ(GetGlobalTrace().GetInstanceName(), "Global");
    EXPECT_EQ(GetGlobalTrace().GetClassName(), "-");
}

TEST(TraceLocationTest, LineNumberIsDecimalAfterHexFields)
{
    std::ostringstream oText;
    // std::hex is left on the stream before the location is added, yet the expected line number is
    // decimal.
    oText << "socket 0x" << std::hex << 255 << ORV_TRACE_LOCATION;
    // __LINE__ - 1 is the line of the streaming statement above.
    const int iLine = __LINE__ - 1;
    EXPECT_EQ(oText.str(), "socket 0xff\tFile " + std::string(__FILE__) + " Line " + std::to_string(iLine));
}

TEST(TraceLevelTest, LevelNames)
{
    // Codes outside the named levels, whether above them or negative, give a fallback text that
    // carries the code.
    const std::pair<int, const char*> oCases[] = {
        {TRACE_NONE, "NONE"},
        {TRACE_ERROR, "ERROR"},
        {TRACE_WARNING, "WARNING"},
        {TRACE_INFO, "INFO"},
        {TRACE_DEBUG, "DEBUG"},
        {TRACE_DEBUG2, "DEBUG2"},
        {TRACE_DEBUG3, "DEBUG3"},
        {64, "Eintrag nicht gefunden, Code = 64"},
        {-3, "Eintrag nicht gefunden, Code = -3"},
    };
    for (const auto& [iCode, pszName] : oCases)
    {
        EXPECT_EQ(LevelNameTable::Levels().Lookup(iCode), pszName) << iCode;
    }
}

TEST(TraceWithoutServerTest, NothingIsEnabledAndNothingRegisters)
{
    COrvTrace oTrace("CDevice", "Dev");
    for (int iLevel : {TRACE_ERROR, TRACE_WARNING, TRACE_INFO, TRACE_DEBUG})
    {
        EXPECT_EQ(oTrace.IsEnabled(iLevel), nullptr);
    }
    // With nothing published, the write is dropped and the trace does not register, so its id
    // stays -1.
    oTrace.WriteText(TRACE_ERROR, "lost", nullptr);
    EXPECT_EQ(oTrace.GetId(), -1);
}

TEST(TraceWithServerTest, MaskDecidesAndLevelZeroNeverPasses)
{
    CRecordingServer oServer;
    CPublished oPublished(oServer);
    COrvTrace oTrace("CDevice", "Dev");

    // The default server's mask is 0x01, so WARNING is off. Level 0 never passes, under any mask.
    EXPECT_EQ(oTrace.IsEnabled(TRACE_WARNING), nullptr);
    EXPECT_EQ(oTrace.IsEnabled(TRACE_NONE), nullptr);
    COrvTraceServer* poServer = oTrace.IsEnabled(TRACE_ERROR);
    ASSERT_EQ(poServer, &oServer);
    oTrace.WriteText(TRACE_ERROR, "failed", poServer);
    // The first write registers the trace, which gets id 1 and the server's client mask.
    EXPECT_EQ(oTrace.GetId(), 1);
    EXPECT_EQ(oTrace.GetLevelMask(), 1u);

    // WriteText checks the mask itself; a null text posts nothing.
    oTrace.WriteText(TRACE_INFO, "off", nullptr);
    oTrace.WriteText(TRACE_ERROR, nullptr, nullptr);
    oServer.WaitForBatch();
    const auto oRecords = oServer.Records();
    ASSERT_EQ(oRecords.size(), 1u);
    EXPECT_EQ(oRecords[0].level, TRACE_ERROR);
    EXPECT_EQ(oRecords[0].senderId, 1);
    EXPECT_EQ(oRecords[0].name, "Dev/CDevice");
    EXPECT_EQ(oRecords[0].text, "failed");
}

TEST(TraceWithServerTest, ConfiguredDebugDepthPassesEveryLowerLevel)
{
    // Debug=2 sets 0x10, which gives the cumulative mask 0x1F: ERROR through DEBUG2 pass, DEBUG3
    // does not, and five records result.
    CRecordingServer oServer("[Trace]\nSaveMsg=1\nDebug=2\n");
    CPublished oPublished(oServer);
    COrvTrace oTrace("CDevice");
    for (int iLevel : {TRACE_ERROR, TRACE_WARNING, TRACE_INFO, TRACE_DEBUG, TRACE_DEBUG2, TRACE_DEBUG3})
    {
        std::ostringstream oText;
        oText << "level " << iLevel << ORV_TRACE_LOCATION;
        Post(oTrace, iLevel, oText.str().c_str());
    }
    oServer.WaitForBatch();
    const auto oRecords = oServer.Records();
    ASSERT_EQ(oRecords.size(), 5u);
    EXPECT_EQ(oRecords[4].level, TRACE_DEBUG2);
    // The text starts with "level 16", the DEBUG2 value, followed by the tab and the location.
    EXPECT_EQ(oRecords[4].text.rfind("level 16\tFile ", 0), 0u);
    EXPECT_NE(oRecords[4].text.find("TraceTest.cpp Line "), std::string::npos);
    EXPECT_EQ(oRecords[0].name, "/CDevice");
}

TEST(TraceWithServerTest, RenamedTraceKeepsItsIdAndShowsTheNewName)
{
    CRecordingServer oServer;
    CPublished oPublished(oServer);
    COrvTrace oFirst("CDevice", "Old");
    COrvTrace oSecond("CDevice", "Other");
    Post(oFirst, TRACE_ERROR, "before");
    Post(oSecond, TRACE_ERROR, "other");
    // The worker names a message when it writes it.
    oServer.WaitForBatch();
    // Renaming, even to the same name first, keeps the client's id and adds no second client
    // record.
    oFirst.SetInstanceName("Old");
    oFirst.SetInstanceName("New");
    oFirst.SetClassName("CRenamed");
    Post(oFirst, TRACE_ERROR, "after");
    oServer.WaitForBatch();

    const auto oRecords = oServer.Records();
    ASSERT_EQ(oRecords.size(), 3u);
    EXPECT_EQ(oRecords[0].name, "Old/CDevice");
    EXPECT_EQ(oRecords[2].senderId, oRecords[0].senderId);
    EXPECT_EQ(oRecords[2].name, "New/CRenamed");
    EXPECT_EQ(ClientList(oServer).size(), 2u);
}

TEST(TraceWithServerTest, DestroyedTraceIsForgottenAfterItsMessages)
{
    CRecordingServer oServer;
    CPublished oPublished(oServer);
    COrvTrace oStays("CStays");
    Post(oStays, TRACE_ERROR, "stays");
    {
        // A trace that never writes never registers, so it never shows in the list.
        COrvTrace oNeverUsed("CNeverUsed");
        COrvTrace oGoes("CGoes", "goes");
        Post(oGoes, TRACE_ERROR, "last words");
    }
    oServer.WaitForBatch();
    const auto oRecords = oServer.Records();
    ASSERT_EQ(oRecords.size(), 2u);
    // A trace destroyed right after posting is still named when its message is written, and only
    // then leaves the client list.
    EXPECT_EQ(oRecords[1].name, "goes/CGoes");
    const auto oClients = ClientList(oServer);
    ASSERT_EQ(oClients.size(), 1u);
    EXPECT_EQ(oClients.front().name, "/CStays");
}

TEST(TraceWithServerTest, DeleteRequestTextIsAnOrdinaryMessage)
{
    CRecordingServer oServer;
    CPublished oPublished(oServer);
    COrvTrace oTrace("CDevice");
    // This text has no special meaning: it is recorded as written and the client stays registered.
    Post(oTrace, TRACE_ERROR, "SPECIAL: DELETE REQ");
    oServer.WaitForBatch();
    const auto oRecords = oServer.Records();
    ASSERT_EQ(oRecords.size(), 1u);
    EXPECT_EQ(oRecords[0].text, "SPECIAL: DELETE REQ");
    EXPECT_EQ(ClientList(oServer).size(), 1u);
}

TEST(TraceWithServerTest, ConcurrentFirstUseRegistersOnce)
{
    CRecordingServer oServer;
    CPublished oPublished(oServer);
    for (int iRound = 0; iRound < 20; ++iRound)
    {
        {
            COrvTrace oTrace("CShared");
            std::vector<std::thread> oThreads;
            for (int i = 0; i < 8; ++i)
            {
                // Eight threads make their first posts on one trace at once, and exactly one
                // registration must result.
                oThreads.emplace_back([&oTrace] { Post(oTrace, TRACE_ERROR, "hello"); });
            }
            for (std::thread& oThread : oThreads)
            {
                oThread.join();
            }
            const auto oClients = ClientList(oServer);
            ASSERT_EQ(oClients.size(), 1u);
            // All the threads share the single id that the client list shows.
            EXPECT_EQ(oClients.front().id, oTrace.GetId());
        }
        // Lets the worker forget the trace before the next round.
        oServer.WaitForBatch();
    }
    for (const auto& oRecord : oServer.Records())
    {
        EXPECT_EQ(oRecord.name, "/CShared");
    }
}

TEST(TraceWithServerTest, TraceRegistersAfreshWithALaterServer)
{
    COrvTrace oTrace("CDevice");
    {
        CRecordingServer oServer;
        CPublished oPublished(oServer);
        Post(oTrace, TRACE_ERROR, "first");
        EXPECT_EQ(oTrace.GetId(), 1);
    }
    // Once the server is gone, the trace finds nothing enabled and its id returns to -1.
    EXPECT_EQ(oTrace.IsEnabled(TRACE_ERROR), nullptr);
    EXPECT_EQ(oTrace.GetId(), -1);
    CRecordingServer oServer;
    CPublished oPublished(oServer);
    // With the later server, the trace registers again under the same name.
    Post(oTrace, TRACE_ERROR, "second");
    oServer.WaitForBatch();
    ASSERT_EQ(oServer.Records().size(), 1u);
    EXPECT_EQ(oServer.Records()[0].name, "/CDevice");
}
