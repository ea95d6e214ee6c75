#include "COrvFileExchangeContext.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <system_error>

#include "COrvOptionExchange.h"
#include "OrvPaths.h"
#include "OrvStrings.h"
#include "OrvTraceIf.h"

namespace
{
const char kCommentedOut[] = "## COMMENTED ## ";

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// No text may hold a line end of its own: it would start a line of its own
// (a key or a section) at the next load.
std::string SingleLine(const char* text)
{
    std::string s(text ? text : "");
    std::replace_if(
        s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return s;
}
} // namespace

COrvFileExchangeContext::COrvFileExchangeContext(COrvOptionExchange* owner, int save) : COrvExchangeContext(save)
{
    m_pOwner = owner;
    if (owner)
    {
        m_sPath = owner->GetFileName();
        m_bCaseSensitive = owner->IsCaseSensitive();
    }
    Load();
}

COrvFileExchangeContext::~COrvFileExchangeContext()
{
    if (!m_bCommitted)
        Commit();
}

void COrvFileExchangeContext::Load()
{
    m_bModified = false;
    m_oEntries.clear();
    std::ifstream file(m_sPath, std::ios::binary);
    std::string currentSection;
    std::string line;
    // Lines of any length are taken whole, so none is split or lost.
    while (std::getline(file, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        MergeLine(line, currentSection);
    }
}

std::optional<COrvOptionEntry> COrvFileExchangeContext::ParseLine(const std::string& line, std::string& currentSection)
{
    COrvOptionEntry entry;
    std::string text = TrimLeft(line.c_str());
    const size_t hash = text.find('#');
    if (hash != std::string::npos)
    {
        entry.m_sComment = text.substr(hash);
        text.erase(hash);
    }
    if (!text.empty())
    {
        const size_t equals = text.find('=');
        if (text[0] == '[')
        {
            const size_t close = text.find(']');
            entry.m_sSection = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
            currentSection = entry.m_sSection;
            entry.m_bHeader = true;
            // The blank that separates the name from the comment; a comment
            // that already ends in one (written by us) gets no second blank,
            // so a header line does not grow with every load and save.
            if (entry.m_sComment.empty() || entry.m_sComment.back() != ' ')
                entry.m_sComment += ' ';
        }
        else if (equals != std::string::npos && equals > 0)
        {
            entry.m_sKey = TrimRight(text.substr(0, equals).c_str());
            entry.m_sValue = Trim(text.c_str() + equals + 1);
        }
        else
        {
            entry.m_sComment = text + entry.m_sComment;
        }
    }
    if (entry.m_sComment.empty() && entry.m_sKey.empty())
        return std::nullopt;
    return entry;
}

void COrvFileExchangeContext::MergeLine(const std::string& line, std::string& currentSection)
{
    std::optional<COrvOptionEntry> parsed = ParseLine(line, currentSection);
    if (!parsed)
        return;
    COrvOptionEntry& entry = *parsed;

    std::string previous = currentSection;
    const auto last = std::find_if(m_oEntries.rbegin(), m_oEntries.rend(),
                                   [](const COrvOptionEntry& e) { return !e.m_sSection.empty(); });
    if (last != m_oEntries.rend())
        previous = last->m_sSection;
    entry.m_sSection = currentSection;

    // The first header and the first key of a name win; repeats are kept as
    // comments where they stood, attributed to the section above them.
    if (entry.IsHeader())
    {
        if (Find(currentSection.c_str(), nullptr) != m_oEntries.end())
        {
            CommentOut(entry);
            entry.m_sSection = previous;
        }
    }
    else if (entry.IsKeyLine())
    {
        if (Find(currentSection.c_str(), entry.m_sKey.c_str()) != m_oEntries.end())
        {
            CommentOut(entry);
            entry.m_sSection = previous;
        }
        else if (previous != currentSection)
        {
            // A key under a repeated header joins the section's first header.
            const auto first = FindMutable(currentSection.c_str(), nullptr);
            if (first != m_oEntries.end())
            {
                m_oEntries.insert(std::next(first), entry);
                CommentOut(entry);
                entry.m_sSection = previous;
            }
        }
    }
    m_oEntries.push_back(std::move(entry));
}

std::string COrvFileExchangeContext::FormatEntry(const COrvOptionEntry& entry)
{
    if (entry.IsHeader())
        return "[" + entry.m_sSection + "] " + entry.m_sComment;
    if (entry.IsKeyLine())
        return entry.m_sKey + "=" + entry.m_sValue + " " + entry.m_sComment;
    return entry.m_sComment;
}

void COrvFileExchangeContext::CommentOut(COrvOptionEntry& entry)
{
    const std::string text = FormatEntry(entry);
    entry.m_sSection.clear();
    entry.m_sKey.clear();
    entry.m_sValue.clear();
    entry.m_sComment = kCommentedOut + text;
    entry.m_bHeader = false;
}

bool COrvFileExchangeContext::SameName(const std::string& a, const char* b) const
{
    const size_t length = std::strlen(b);
    if (a.size() != length)
        return false;
    if (m_bCaseSensitive)
        return a.compare(b) == 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

COrvFileExchangeContext::Entries::iterator COrvFileExchangeContext::FindMutable(const char* section, const char* key)
{
    const char* sectionName = section ? section : "";
    const bool anyKey = !key || !*key;
    return std::find_if(m_oEntries.begin(), m_oEntries.end(),
                        [&](const COrvOptionEntry& e)
                        { return SameName(e.m_sSection, sectionName) && (anyKey || SameName(e.m_sKey, key)); });
}

COrvFileExchangeContext::Entries::const_iterator COrvFileExchangeContext::Find(const char* section,
                                                                               const char* key) const
{
    return const_cast<COrvFileExchangeContext*>(this)->FindMutable(section, key);
}

bool COrvFileExchangeContext::GetValue(const char* section, const char* key, std::string& value) const
{
    if (!key || !*key)
        return false;
    const auto it = Find(section, key);
    if (it == m_oEntries.end())
        return false;
    value = it->m_sValue;
    return true;
}

void COrvFileExchangeContext::SetValue(const char* section, const char* key, const char* value)
{
    m_bModified = true;
    if (!key || !*key)
        return;
    // Looked up in the form in which they are stored, so that a repeated
    // call finds the line that the first one made.
    COrvOptionEntry entry;
    entry.m_sSection = SingleLine(section);
    entry.m_sKey = SingleLine(key);
    entry.m_sValue = SingleLine(value);
    const auto it = FindMutable(entry.m_sSection.c_str(), entry.m_sKey.c_str());
    if (it != m_oEntries.end())
    {
        it->m_sValue = std::move(entry.m_sValue);
        return;
    }
    const auto first = FindMutable(entry.m_sSection.c_str(), nullptr);
    if (first != m_oEntries.end())
    {
        m_oEntries.insert(std::next(first), std::move(entry));
        return;
    }
    COrvOptionEntry header;
    header.m_sSection = entry.m_sSection;
    header.m_bHeader = true;
    m_oEntries.push_back(std::move(header));
    m_oEntries.push_back(std::move(entry));
}

void COrvFileExchangeContext::Remove(const char* section, const char* key)
{
    const auto it = FindMutable(section, key);
    if (it != m_oEntries.end())
        m_oEntries.erase(it);
    m_bModified = true;
}

void COrvFileExchangeContext::GetSections(std::vector<std::string>& out) const
{
    out.clear();
    for (const COrvOptionEntry& entry : m_oEntries)
    {
        const std::string& name = entry.m_sSection;
        if (!name.empty() &&
            std::none_of(out.begin(), out.end(), [&](const std::string& s) { return SameName(s, name.c_str()); }))
            out.push_back(name);
    }
    std::sort(out.begin(), out.end());
}

void COrvFileExchangeContext::GetKeys(const char* section, std::vector<std::string>& out) const
{
    out.clear();
    const char* sectionName = section ? section : "";
    for (const COrvOptionEntry& entry : m_oEntries)
    {
        const std::string& key = entry.m_sKey;
        if (!key.empty() && SameName(entry.m_sSection, sectionName) &&
            std::none_of(out.begin(), out.end(), [&](const std::string& k) { return SameName(k, key.c_str()); }))
            out.push_back(key);
    }
    std::sort(out.begin(), out.end());
}

bool COrvFileExchangeContext::Commit()
{
    m_bCommitted = true;
    if (!m_bSave || !m_bModified)
        return true;
    return Write();
}

bool COrvFileExchangeContext::Write()
{
    std::string content;
    for (const COrvOptionEntry& entry : m_oEntries)
    {
        if (entry.IsHeader())
            content += '\n';
        content += FormatEntry(entry);
        content += '\n';
    }
    int error = 0;
    if (!ReplaceFileContents(m_sPath, content, error))
    {
        TraceIf(GetGlobalTrace(), TRACE_ERROR,
                [&](std::ostream& text)
                {
                    text << "COrvOptionExchange: cannot write " << m_sPath << ": "
                         << std::error_code(error, std::generic_category()).message();
                });
        return false;
    }
    m_bModified = false;
    return true;
}
