/*
 * Implements the bounded backlog. Add copies a batch within the bounds and moves the oldest lines
 * into the left-out counts; LeaveOut merges counts that come from elsewhere; Take hands over all
 * lines and counts at once and resets both.
 */
#include "COrvTraceMonitorBacklog.h"

#include "COrvLock.h"

void COrvTraceMonitorBacklog::Add(const std::vector<COrvTraceSink::Line>& batch,
                                  std::chrono::steady_clock::time_point now)
{
    // Lines beyond the bound would be copied only to be dropped: they are counted at once.
    const std::size_t uSkipped = batch.size() > MaxLines ? batch.size() - MaxLines : 0;
    // With 10000 lines in a batch, the first 1808 (the oldest) are only counted.
    std::vector<Line> oCopies;
    oCopies.reserve(batch.size() - uSkipped);
    for (std::size_t i = uSkipped; i < batch.size(); ++i)
    {
        oCopies.push_back({*batch[i].message, ClassNameOf(batch[i].name), now});
    }
    // The copies were made before the lock, so the lock covers only the list and count updates.
    COrvLock oLock(m_oMutex);
    for (std::size_t i = 0; i < uSkipped; ++i)
    {
        m_oLeftOut.Add(batch[i].message->GetSenderId(), batch[i].message->GetLevel(), ClassNameOf(batch[i].name));
    }
    for (Line& roCopy : oCopies)
    {
        m_uBytes += SizeOf(roCopy);
        m_oLines.push_back(std::move(roCopy));
        // The newest line stays, whatever its size.
        while (m_oLines.size() > 1 && (m_oLines.size() > MaxLines || m_uBytes > MaxBytes))
        {
            const Line& roOldest = m_oLines.front();
            // Evicted lines are counted with the skipped ones, by sender and level.
            m_oLeftOut.Add(roOldest.message.GetSenderId(), roOldest.message.GetLevel(), roOldest.className);
            m_uBytes -= SizeOf(roOldest);
            m_oLines.pop_front();
        }
    }
}

void COrvTraceMonitorBacklog::LeaveOut(const std::vector<COrvTraceLeftOut::Count>& leftOut)
{
    COrvLock oLock(m_oMutex);
    for (const COrvTraceLeftOut::Count& roCount : leftOut)
    {
        m_oLeftOut.Add(roCount.senderId, roCount.level, ClassNameOf(roCount.name), roCount.count);
    }
}

void COrvTraceMonitorBacklog::Take(std::deque<Line>& lines, std::vector<COrvTraceLeftOut::Count>& leftOut)
{
    // Cleared before the swap, so the caller's old lines do not become the backlog's.
    lines.clear();
    COrvLock oLock(m_oMutex);
    lines.swap(m_oLines);
    m_uBytes = 0;
    leftOut = m_oLeftOut.Take();
}

std::string COrvTraceMonitorBacklog::ClassNameOf(const std::string& clientName)
{
    const std::size_t iSlash = clientName.rfind('/');
    // "app/Db" gives "Db"; a name without a slash is returned whole.
    return iSlash == std::string::npos ? clientName : clientName.substr(iSlash + 1);
}

std::size_t COrvTraceMonitorBacklog::SizeOf(const Line& line)
{
    // The fixed struct size is charged for every line, so even empty lines count toward MaxBytes.
    return sizeof(Line) + line.message.GetText().size() + line.className.size();
}
