// The request texts that the client writes to the trace, and the names it
// writes them under.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "../classlib/TraceTestSupport.h"
#include "CNexbridClientSPI.h"
#include "SimGateway.h"

namespace
{
// True when some record matches level, logger name and whole text exactly.
bool Has(const std::vector<CRecordingServer::Record>& records, int level, const std::string& name,
         const std::string& text)
{
    return std::any_of(records.begin(), records.end(),
                       [&](const CRecordingServer::Record& r)
                       { return r.level == level && r.name == name && r.text == text; });
}

// Ignores the name and matches only level and text prefix. The text must also contain "\tFile ",
// so only records that carry that suffix count.
bool HasPrefix(const std::vector<CRecordingServer::Record>& records, int level, const std::string& prefix)
{
    return std::any_of(records.begin(), records.end(),
                       [&](const CRecordingServer::Record& r) {
                           return r.level == level && r.text.rfind(prefix, 0) == 0 &&
                                  r.text.find("\tFile ") != std::string::npos;
                       });
}
} // namespace

TEST(ClientTrace, RequestTextsAndNames)
{
    SimGateway gateway;
    ASSERT_TRUE(gateway.StartOnFreeLoopback()) << gateway.LastError();
    CRecordingServer server("[Trace]\nSaveMsg=1\nDebug=2\n");
    CPublished published(server);
    {
        CNexbridClientSPI client(5000);
        client.SetName("spi");
        ASSERT_EQ(client.Connect(gateway.Address().c_str(), 0), 0);
        ASSERT_EQ(client.Open(), 0);
        // The values the panel sends: list keys 0 to 3.
        ASSERT_EQ(client.SetGlobals(1000000, 0, 1, 3), 0);
        ASSERT_EQ(client.WriteDigital(0x0F), 0);
        ASSERT_EQ(client.DataReq("\x05", 1, nullptr, 0), 0);
    }
    server.WaitForBatch();
    const auto records = server.Records();
    // Each request text is the command name, " requested to " and the gateway address, with
    // parameters after a comma.
    const std::string to = " requested to " + gateway.Address();
    EXPECT_TRUE(Has(records, TRACE_INFO, "spi/CNexbridClient", "OPEN" + to));
    // Names are the client's name, a slash and the tracing class: OPEN and WRITE DIGITAL appear
    // under the base class, SET_GLOBALS under the SPI class, with the values in the order level,
    // aux, clock, baud rate.
    EXPECT_TRUE(Has(records, TRACE_INFO, "spi/CNexbridClientSPI",
                    "SET_GLOBALS" + to + ", SignalLevel=0, AuXVoltage=1, ClockMode=3, Baudrate=1000000"));
    // The output bits are printed in lowercase hex without padding.
    EXPECT_TRUE(Has(records, TRACE_INFO, "spi/CNexbridClient", "WRITE DIGITAL" + to + ", OutputBits=0xf"));
    EXPECT_TRUE(HasPrefix(records, TRACE_DEBUG, "DATA REQ" + to + "\tFile "));
    EXPECT_TRUE(HasPrefix(records, TRACE_DEBUG2, "data sended RC=0\tFile "));
    EXPECT_TRUE(HasPrefix(records, TRACE_DEBUG2, "incoming telegram from parter\tFile "));
    // The connection member traces under the client's name, a colon and the member's name.
    EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                            [](const CRecordingServer::Record& r)
                            { return r.name == "spi:m_oTCPIPConnection/COrvTCPIPBase"; }));
}
