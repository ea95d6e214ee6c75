#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "COrvEvent.h"
#include "COrvLock.h"
#include "COrvTraceMessage.h"
#include "COrvTraceServer.h"
#include "ScratchDirectory.h"
#include "TestDeadline.h"

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> oLines;
    size_t uStart = 0;
    for (size_t uEnd; (uEnd = text.find('\n', uStart)) != std::string::npos; uStart = uEnd + 1)
    {
        oLines.push_back(text.substr(uStart, uEnd - uStart));
    }
    if (uStart < text.size())
    {
        oLines.push_back(text.substr(uStart));
    }
    return oLines;
}

// Whether line starts with a time stamp "DD.MM.YYYY hh:mm:ss.mmm" and
// continues with rest.
inline bool IsStampedLine(const std::string& line, const std::string& rest)
{
    static const std::string kShape = "99.99.9999 99:99:99.999";
    if (line.size() != kShape.size() + rest.size() || line.compare(kShape.size(), std::string::npos, rest) != 0)
    {
        return false;
    }
    for (size_t i = 0; i < kShape.size(); ++i)
    {
        const bool bDigit = line[i] >= '0' && line[i] <= '9';
        if (kShape[i] == '9' ? !bDigit : line[i] != kShape[i])
        {
            return false;
        }
    }
    return true;
}

// A trace server that records what its worker writes, configured from the
// "Trace.ini" text it is given.
class CRecordingServer : public COrvTraceServer
{
public:
    struct Record
    {
        int level;
        int senderId;
        std::string name;
        std::string text;
    };

    explicit CRecordingServer(const std::string& ini = "[Trace]\nSaveMsg=1\n")
    {
        LoadOptions(m_oDirectory.Write("Trace.ini", ini));
    }
    ~CRecordingServer() override { Shutdown(); }

    // What the worker wrote; outlives the server.
    struct Log
    {
        COrvMutex mutex;
        std::vector<Record> records;
        size_t fillers = 0;

        std::vector<Record> Records()
        {
            COrvLock oLock(mutex);
            return records;
        }
        // Only the records that pass keep: a log of long lines is not copied whole.
        template <typename Keep>
        std::vector<Record> Records(Keep keep)
        {
            std::vector<Record> oKept;
            COrvLock oLock(mutex);
            std::copy_if(records.begin(), records.end(), std::back_inserter(oKept), keep);
            return oKept;
        }
    };

    bool WriteMessage(const COrvTraceMessage& message, const char* name) override
    {
        COrvLock oLock(m_poLog->mutex);
        if (message.GetSenderId() == kFillerId)
        {
            ++m_poLog->fillers;
        }
        else
        {
            m_poLog->records.push_back({message.GetLevel(), message.GetSenderId(), name, message.GetText()});
        }
        return true;
    }

    void Flush() override { m_oFlushed.Signal(); }

    // With "SaveMsg" on, waits until the worker has written everything
    // queued so far: fillers behind it wake the worker at once (more than
    // 250 queued), and the messages before the first filler precede it.
    void WaitForBatch()
    {
        size_t uTarget;
        {
            COrvLock oLock(m_poLog->mutex);
            uTarget = m_poLog->fillers + 1;
        }
        for (size_t i = 0; i < kWakeUpCount; ++i)
        {
            AddMessage(std::make_unique<COrvTraceMessage>(TRACE_NONE, kFillerId, "filler"));
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        for (;;)
        {
            {
                COrvLock oLock(m_poLog->mutex);
                if (m_poLog->fillers >= uTarget)
                {
                    return;
                }
            }
            if (std::chrono::steady_clock::now() >= end)
            {
                ADD_FAILURE() << "the trace worker did not write the queued messages within " << kDeadlineMs << " ms";
                return;
            }
            m_oFlushed.Wait(100);
        }
    }

    std::vector<Record> Records() { return m_poLog->Records(); }
    template <typename Keep>
    std::vector<Record> Records(Keep keep)
    {
        return m_poLog->Records(keep);
    }
    std::shared_ptr<Log> GetLog() const { return m_poLog; }

private:
    static constexpr int kFillerId = -100;
    static constexpr size_t kWakeUpCount = 251;

    ScratchDirectory m_oDirectory;
    std::shared_ptr<Log> m_poLog = std::make_shared<Log>();
    COrvEvent m_oFlushed;
};

// Publishes a server for the length of a test.
class CPublished
{
public:
    explicit CPublished(COrvTraceServer& server) { COrvTraceServer::SetInstance(&server); }
    ~CPublished() { COrvTraceServer::SetInstance(nullptr); }
    CPublished(const CPublished&) = delete;
    CPublished& operator=(const CPublished&) = delete;
};
