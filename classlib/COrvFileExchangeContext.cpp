#include "COrvFileExchangeContext.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <unordered_set>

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
        m_bWarnsOfRefusal = owner->WarnsOfRefusal();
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
    m_oSections.clear();
    m_oKeys.clear();
    m_oRepeatedKeys.clear();
    m_nCutLines = 0;
    m_sReadProblem.clear();
    std::string content;
    m_eReadResult = ReadOwnFile(m_sPath, kMaxOwnFileBytes, content, m_sReadProblem);
    m_bRefused = m_eReadResult == OwnFileRead::refused;
    if (m_bRefused && m_bWarnsOfRefusal)
        WarnOwnFile(m_sPath, m_sReadProblem);
    m_oKeys.reserve(static_cast<size_t>(std::count(content.begin(), content.end(), '\n')));
    // Lines of any length are taken whole, so none is split or lost. CR LF, LF
    // and a lone CR (old Mac files) each end a line.
    LoadState state;
    size_t start = 0;
    while (start < content.size())
    {
        const size_t end = content.find_first_of("\r\n", start);
        if (end == std::string::npos)
        {
            MergeLine(content.substr(start), state);
            break;
        }
        MergeLine(content.substr(start, end - start), state);
        start = end + 1;
        if (content[end] == '\r' && start < content.size() && content[start] == '\n')
            ++start;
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
        const size_t close = text.find(']');
        // A header without a name would be taken for the lines before the
        // first header, though it stands below another: it is not a header.
        if (text[0] == '[' && text.size() > 1 && close != 1)
        {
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

void COrvFileExchangeContext::MergeLine(const std::string& line, LoadState& state)
{
    if (line.find('\0') != std::string::npos)
        ++m_nCutLines;
    std::string& currentSection = state.currentSection;
    std::optional<COrvOptionEntry> parsed = ParseLine(line, currentSection);
    if (!parsed)
        return;
    COrvOptionEntry& entry = *parsed;

    const std::string previous = state.lastNamedSection.empty() ? currentSection : state.lastNamedSection;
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
            m_oRepeatedKeys.emplace_back(currentSection, entry.m_sKey);
            CommentOut(entry);
            entry.m_sSection = previous;
        }
        else if (previous != currentSection)
        {
            // A key under a repeated header joins the section's first header.
            const auto first = FindMutable(currentSection.c_str(), nullptr);
            if (first != m_oEntries.end())
            {
                Insert(std::next(first), entry);
                CommentOut(entry);
                entry.m_sSection = previous;
            }
        }
    }
    else if (previous != currentSection)
    {
        // Other text under a repeated header stands in the section above it,
        // as the keys that follow it do.
        entry.m_sSection = previous;
    }
    if (!entry.m_sSection.empty())
        state.lastNamedSection = entry.m_sSection;
    Insert(m_oEntries.end(), std::move(entry));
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

std::string COrvFileExchangeContext::Folded(const std::string& name) const
{
    if (m_bCaseSensitive)
        return name;
    std::string folded(name);
    std::transform(folded.begin(), folded.end(), folded.begin(), AsciiLower);
    return folded;
}

std::string COrvFileExchangeContext::KeyIndexOf(const std::string& section, const std::string& key) const
{
    // The length keeps section and key apart whatever bytes they hold.
    return std::to_string(section.size()) + ':' + Folded(section) + Folded(key);
}

COrvFileExchangeContext::Entries::iterator COrvFileExchangeContext::Insert(Entries::iterator position,
                                                                           COrvOptionEntry entry)
{
    // No caller inserts before the first entry of the entry's section, and a
    // key is new to its section when it is inserted, so a name already in the
    // index keeps its entry.
    const auto it = m_oEntries.insert(position, std::move(entry));
    m_oSections.try_emplace(Folded(it->m_sSection), it);
    if (it->IsKeyLine())
        m_oKeys.try_emplace(KeyIndexOf(it->m_sSection, it->m_sKey), it);
    return it;
}

void COrvFileExchangeContext::Erase(Entries::iterator position)
{
    if (position->IsKeyLine())
        m_oKeys.erase(KeyIndexOf(position->m_sSection, position->m_sKey));
    const std::string section = Folded(position->m_sSection);
    const auto first = m_oSections.find(section);
    const bool wasFirst = first != m_oSections.end() && first->second == position;
    const auto next = m_oEntries.erase(position);
    if (!wasFirst)
        return;
    const auto successor =
        std::find_if(next, m_oEntries.end(), [&](const COrvOptionEntry& e) { return Folded(e.m_sSection) == section; });
    if (successor == m_oEntries.end())
        m_oSections.erase(first);
    else
        first->second = successor;
}

COrvFileExchangeContext::Entries::iterator COrvFileExchangeContext::FindMutable(const char* section, const char* key)
{
    const std::string sectionName = section ? section : "";
    if (!key || !*key)
    {
        const auto it = m_oSections.find(Folded(sectionName));
        return it == m_oSections.end() ? m_oEntries.end() : it->second;
    }
    const auto it = m_oKeys.find(KeyIndexOf(sectionName, key));
    return it == m_oKeys.end() ? m_oEntries.end() : it->second;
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
        Insert(std::next(first), std::move(entry));
        return;
    }
    COrvOptionEntry header;
    header.m_sSection = entry.m_sSection;
    header.m_bHeader = true;
    Insert(m_oEntries.end(), std::move(header));
    Insert(m_oEntries.end(), std::move(entry));
}

void COrvFileExchangeContext::Remove(const char* section, const char* key)
{
    const auto it = FindMutable(section, key);
    if (it != m_oEntries.end())
        Erase(it);
    m_bModified = true;
}

void COrvFileExchangeContext::GetSections(std::vector<std::string>& out) const
{
    out.clear();
    std::unordered_set<std::string> seen;
    for (const COrvOptionEntry& entry : m_oEntries)
    {
        if (!entry.m_sSection.empty() && seen.insert(Folded(entry.m_sSection)).second)
            out.push_back(entry.m_sSection);
    }
    std::sort(out.begin(), out.end());
}

void COrvFileExchangeContext::GetKeys(const char* section, std::vector<std::string>& out) const
{
    out.clear();
    const std::string sectionName = Folded(section ? section : "");
    std::unordered_set<std::string> seen;
    for (const COrvOptionEntry& entry : m_oEntries)
    {
        if (!entry.m_sKey.empty() && Folded(entry.m_sSection) == sectionName &&
            seen.insert(Folded(entry.m_sKey)).second)
            out.push_back(entry.m_sKey);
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
    if (m_bRefused)
    {
        m_sWriteProblem = "it is no regular file of a sane size";
        if (m_bWarnsOfRefusal)
            WarnOwnFile(m_sPath, "not written: " + m_sWriteProblem);
        return false;
    }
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
        m_sWriteProblem = std::error_code(error, std::generic_category()).message();
        TraceIf(GetGlobalTrace(), TRACE_ERROR,
                [&](std::ostream& text)
                { text << "COrvOptionExchange: cannot write " << m_sPath << ": " << m_sWriteProblem; });
        return false;
    }
    m_sWriteProblem.clear();
    m_bModified = false;
    return true;
}
