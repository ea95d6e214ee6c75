/*
 * Implements the analog gateway client. It names its own trace along with the base's, shuts the
 * connection down in its destructor, and reads every analog input through the base's Transact.
 */
#include "CNexbridClientAD.h"

CNexbridClientAD::CNexbridClientAD(int timeoutMs) : CNexbridClient(NexbridAD, timeoutMs) {}

void CNexbridClientAD::SetName(const char* name)
{
    m_oTrace.SetInstanceName(name);
    CNexbridClient::SetName(name);
}

CNexbridClientAD::~CNexbridClientAD()
{
    ShutDownConnection();
}

// With data of 10 bytes, values come from offsets 1 and 5; the last byte is ignored.
int CNexbridClientAD::Read(std::vector<uint32_t>& values)
{
    TraceRequest(m_oTrace, TRACE_DEBUG, "READ");
    values.clear();
    std::unique_ptr<CNexbridTelegram> reply;
    const int result = Transact(CommandRead, {}, reply, AnalogInputs * sizeof(uint32_t));
    if (reply && !reply->GetData().empty())
    {
        const std::string& data = reply->GetData();
        for (size_t offset = 1; offset + 4 <= data.size(); offset += 4)
            values.push_back(IntFromBytes(data, offset));
    }
    return result;
}
