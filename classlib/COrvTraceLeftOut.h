#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Trace lines that an output could not take, counted by sender and level, so that
// each monitor can be told how many of the lines it asks for it lost. Its owner
// guards it.
class COrvTraceLeftOut
{
public:
    struct Count
    {
        int senderId;
        int level;
        // The sender's name as the owner knows it; empty until it is known.
        std::string name;
        std::size_t count;
    };

    void Add(int senderId, int level, const std::string& name, std::size_t count = 1);
    bool IsEmpty() const { return m_oCounts.empty(); }
    // The counts so far, which are forgotten.
    std::vector<Count> Take();

private:
    std::map<std::pair<int, int>, Count> m_oCounts;
};
