/*
 * Adds up left-out line counts per (sender id, level) pair and hands them out in one batch.
 */
#include "COrvTraceLeftOut.h"

void COrvTraceLeftOut::Add(int senderId, int level, const std::string& name, std::size_t count)
{
    const auto it = m_oCounts.find({senderId, level});
    if (it != m_oCounts.end())
    {
        // The first Add for a key fixes its name; later names are ignored.
        it->second.count += count;
    }
    else
    {
        m_oCounts.emplace(std::make_pair(senderId, level), Count{senderId, level, name, count});
    }
}

std::vector<COrvTraceLeftOut::Count> COrvTraceLeftOut::Take()
{
    std::vector<Count> oCounts;
    oCounts.reserve(m_oCounts.size());
    for (auto& [oKey, oCount] : m_oCounts)
    {
        oCounts.push_back(std::move(oCount));
    }
    m_oCounts.clear();
    return oCounts;
}
