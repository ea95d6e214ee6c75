#pragma once

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// A writable, null-terminated argument vector from texts, as main, exec and
// the toolkit (which takes its own options out of it) want it; the storage
// lives as long as the object.
class Arguments
{
public:
    Arguments(std::initializer_list<std::string> words) : Arguments(std::vector<std::string>(words)) {}
    explicit Arguments(std::vector<std::string> words) : m_oWords(std::move(words))
    {
        for (std::string& word : m_oWords)
            m_oPointers.push_back(word.data());
        m_oPointers.push_back(nullptr);
        m_iCount = static_cast<int>(m_oWords.size());
    }
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    int& Count() { return m_iCount; }
    char** Vector() { return m_oPointers.data(); }

private:
    std::vector<std::string> m_oWords;
    std::vector<char*> m_oPointers;
    int m_iCount = 0;
};
