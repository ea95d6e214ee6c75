/*
 * Reads and writes the catalogue of memory types as an option file whose section Device1 holds one
 * comma-separated record per numbered key. After loading from a file, CEEPromTypesFile gathers
 * what it could not take: a refused or unreadable file, skipped record keys, records that do not
 * read as they stand, and lines that yield nothing. CEEPromTypes keeps the records in a map by
 * name. Load runs the exchange, cuts overlong names, moves the list into the map and empties it;
 * Save fills the list from the map, writes it and empties it again.
 */
#include "CEEPromTypes.h"

#include "BatchExitStatus.h"
#include "OrvGettext.h"
#include "OrvStrings.h"

#include <libintl.h>

#include <algorithm>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>

namespace
{
// One line of an option file holds at most this many characters; a record's key is "Device"
// with up to ten digits and '='.
constexpr size_t kMaxLineLength = 1023;
// Six letters of Device, ten digits and '=' make 17.
constexpr size_t kMaxKeyLength = 17;
// The fifteen fields after the name at their longest, each ",-2147483648".
constexpr size_t kLongestOtherFields = 15 * 12;

// Reads the fields after the name; once one fails, it and every later one keep their values.
class FieldReader
{
public:
    explicit FieldReader(std::istream& in) : m_rIn(in) {}

    // Reads a separator and then a decimal number; a value outside min to max, or none at all,
    // fails the stream and leaves field untouched. With the int range as default, 3000000000 in an
    // int field fails. Once the stream has failed, every later call changes nothing.
    template <typename T>
    void Number(T& field, long long min = std::numeric_limits<int>::min(),
                long long max = std::numeric_limits<int>::max())
    {
        long long value = 0;
        if (m_rIn && Separator() && m_rIn >> value && value >= min && value <= max)
            field = static_cast<T>(value);
        else
            m_rIn.setstate(std::ios::failbit);
    }
    void Flag(bool& field)
    {
        // Seeded with the field, so a failed read keeps the old flag; only 0 and 1 pass, so 2
        // fails.
        int value = field;
        Number(value, 0, 1);
        field = value != 0;
    }
    // Whether every separator read so far was a ','.
    bool OnlyCommas() const { return m_bOnlyCommas; }

private:
    // Any one character after white space; the one before the family went with the name.
    bool Separator()
    {
        char c = 0;
        // The getline in ReadRecord already consumed the ',' after the name, so the first call
        // reads nothing.
        if (m_bFirst)
        {
            m_bFirst = false;
            return true;
        }
        // operator>> skips white space and takes any character, so " ; " passes as a separator and
        // only clears the all-commas mark.
        if (!(m_rIn >> c))
            return false;
        m_bOnlyCommas = m_bOnlyCommas && c == ',';
        return true;
    }
    std::istream& m_rIn;
    bool m_bFirst = true;
    bool m_bOnlyCommas = true;
};

// The reads below must stay in the order WriteType writes the fields, or every later field lands
// in the wrong member.
std::istream& ReadRecord(std::istream& in, CEEPromType& t, bool& onlyCommas)
{
    // Everything up to the first ',' is the name; a text without one is all name.
    if (!std::getline(in, t.name, ',') || in.eof())
        in.setstate(std::ios::failbit);
    // Seeded from GetSize, so a record of size 0 with one address byte ends up with 256 when the
    // size field is missing.
    int size = static_cast<int>(t.GetSize());
    FieldReader fields(in);
    fields.Number(t.family);
    fields.Number(size);
    fields.Number(t.sectorSize);
    fields.Number(t.blockSize);
    fields.Number(t.pageSize);
    // The range starts at 0 so that no negative count wraps in the unsigned field.
    fields.Number(t.addressBytes, 0, std::numeric_limits<uint16_t>::max());
    for (bool* flag : {&t.bulkErase, &t.sectorErase, &t.blockErase, &t.pageErase})
        fields.Flag(*flag);
    for (int* time : {&t.bulkEraseTime, &t.sectorEraseTime, &t.blockEraseTime, &t.pageEraseTime})
        fields.Number(*time);
    // Capped at 65535 so the value fits uint16_t unchanged.
    fields.Number(t.modes, 0, std::numeric_limits<uint16_t>::max());
    // Back to unsigned modulo 2^32: a written -1 becomes 4294967295 again, so the signed form
    // round-trips.
    t.size = static_cast<unsigned>(size);
    onlyCommas = fields.OnlyCommas();
    return in;
}

// The prefix in any case, then at least one character, all digits: "device12" and "Device0" pass,
// "Device" and "Device1a" do not.
bool IsRecordKey(const std::string& key, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return key.size() > length && strncasecmp(key.c_str(), prefix, length) == 0 &&
           std::all_of(key.begin() + static_cast<std::ptrdiff_t>(length), key.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// name cut to at most limit bytes, not inside a UTF-8 sequence.
std::string CutName(const std::string& name, size_t limit)
{
    size_t end = limit;
    // Steps back over UTF-8 continuation bytes (10xxxxxx): for "aé" (61 C3 A9) and limit 2,
    // name[2] is A9, end becomes 1 and "a" is kept. limit must not exceed the length.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0u) == 0x80u)
        --end;
    return name.substr(0, end);
}

constexpr const char* kVersionSection = "Version";
constexpr const char* kListSection = "Device1";
constexpr const char* kKeyPrefix = "Device";
// Lines named one by one; a file of junk would otherwise give a problem per line.
constexpr size_t kNamedLines = 10;

bool SameName(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

// The letters to change, add or remove that turn a into b, without regard to case. Only
// the first letters count: the cost grows with the product of the lengths.
size_t EditDistance(std::string_view a, std::string_view b)
{
    // Caps the table at 64 by 64 cells however long the names are.
    constexpr size_t kCompared = 64;
    a = a.substr(0, kCompared);
    b = b.substr(0, kCompared);
    const auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // One row of the table: before the inner loop row[j] is the distance from a's first i-1
    // letters to b's first j, and diagonal keeps row[j-1] from before it was overwritten.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
    {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
        {
            const size_t above = row[j];
            // Cheapest of deleting, inserting or changing a letter; "M25P80" against "m25p16"
            // costs 2, as M and m fold together and only 8 and 0 change.
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Whether the load takes the line: the version, the record keys (those it does not
// read are counted as a gap), comments and headers.
bool IsTaken(const COrvOptionEntry& entry)
{
    if (entry.IsHeader())
        return true;
    if (!entry.IsKeyLine())
        return entry.m_sComment.empty() || entry.m_sComment[0] == '#';
    // In section Version only the key Version is taken.
    if (SameName(entry.m_sSection, kVersionSection))
        return SameName(entry.m_sKey, kVersionSection);
    // Keys of any other section, and Device1 keys that are not Device plus digits, are not taken.
    return SameName(entry.m_sSection, kListSection) && IsRecordKey(entry.m_sKey, kKeyPrefix);
}

// A line as the problem shows it: its start, one line of printable text.
std::string Excerpt(const std::string& line)
{
    constexpr size_t kShown = 40;
    // Shows the first 40 bytes with "..." added, and TerminalLine then makes that one printable
    // line.
    return TerminalLine(line.size() > kShown ? line.substr(0, kShown) + "..." : line);
}

std::string KeyOf(size_t index)
{
    // Keys count from 1: list index 0 is Device1.
    return kKeyPrefix + std::to_string(index + 1);
}

// What the store's refusal means for the user, by what the path names.
CatalogueProblem Refusal(const std::string& path)
{
    struct stat status = {};
    // A failed stat leaves type 0, which matches none of the kinds below and gives the last text.
    const mode_t type = ::stat(path.c_str(), &status) == 0 ? status.st_mode & S_IFMT : 0;
    // The shift turns the byte limit into whole megabytes, rounded down.
    if (type == S_IFREG)
        return {gettext_noop("The device definitions file <%s> is larger than %s MB: the built-in device definitions "
                             "are used, and changes to them cannot be saved."),
                {path, std::to_string(kMaxOwnFileBytes >> 20)}};
    const struct
    {
        mode_t type;
        const char* text;
    } kinds[] = {
        {S_IFIFO, gettext_noop("The device definitions file <%s> is a named pipe, not a file: the built-in device "
                               "definitions are used, and changes to them cannot be saved.")},
        {S_IFDIR, gettext_noop("The device definitions file <%s> is a directory, not a file: the built-in device "
                               "definitions are used, and changes to them cannot be saved.")},
        {S_IFSOCK, gettext_noop("The device definitions file <%s> is a socket, not a file: the built-in device "
                                "definitions are used, and changes to them cannot be saved.")},
    };
    for (const auto& kind : kinds)
        if (kind.type == type)
            return {kind.text, {path}};
    return {gettext_noop("The device definitions file <%s> is a device, not a file: the built-in device definitions "
                         "are used, and changes to them cannot be saved."),
            {path}};
}
} // namespace

std::ostream& WriteType(std::ostream& out, const CEEPromType& t)
{
    // The size travels as a signed 32-bit number.
    out << t.GetName() << ',' << t.GetFamily() << ',' << static_cast<int>(t.GetSize()) << ',' << t.GetSectorSize()
        << ',' << t.GetBlockSize() << ',' << t.GetPageSize() << ',' << t.GetAddressBytes() << ','
        << int(t.HasBulkErase()) << ',' << int(t.HasSectorErase()) << ',' << int(t.HasBlockErase()) << ','
        << int(t.HasPageErase()) << ',' << t.GetBulkEraseTime() << ',' << t.GetSectorEraseTime() << ','
        << t.GetBlockEraseTime() << ',' << t.GetPageEraseTime() << ',' << t.GetModes();
    return out;
}

std::istream& ReadType(std::istream& in, CEEPromType& t)
{
    bool onlyCommas = false;
    // Discards the all-commas mark, so other separators are accepted here.
    return ReadRecord(in, t, onlyCommas);
}

std::string TypeToString(const CEEPromType& type)
{
    std::ostringstream out;
    WriteType(out, type);
    return out.str();
}

bool TypeFromString(CEEPromType& type, const std::string& text)
{
    std::istringstream in(text);
    // True when every field was read; text after the mask is not checked.
    return static_cast<bool>(ReadType(in, type));
}

bool IsWellFormedRecord(const std::string& text)
{
    CEEPromType type = CEEPromTypesFile::DefaultRecord();
    std::istringstream in(text);
    bool onlyCommas = false;
    // Fails on any field that cannot be read and on any separator other than ','.
    if (!ReadRecord(in, type, onlyCommas) || !onlyCommas)
        return false;
    std::string rest;
    in >> rest;
    return rest.empty();
}

CatalogueProblem CatalogueProblem::Counted(PluralText text, size_t count)
{
    // The count serves twice: as the only argument's text and as the number that chooses the
    // plural form.
    return {text.singular, {std::to_string(count)}, text.plural, count};
}

std::string CatalogueProblem::Text(bool translate) const
{
    if (plural == nullptr)
        return SubstituteText(translate ? gettext(pattern) : pattern, arguments);
    const unsigned long n = count;
    // Untranslated, the singular is used for exactly 1 and the plural otherwise.
    return SubstituteText(translate ? ngettext(pattern, plural, n) : n == 1 ? pattern : plural, arguments);
}

CEEPromTypesFile::CEEPromTypesFile(const char* fileName) : COrvOptionExchange(fileName, locationProgramDirectory)
{
    // The catalogue tells the user itself, in one line that says what the path names.
    SetWarnsOfRefusal(false);
}

CEEPromType CEEPromTypesFile::DefaultRecord()
{
    // Size 0: the 256 bytes of its one address byte.
    return {.name = "unbekannt", .blockSize = 1, .pageSize = 1};
}

void CEEPromTypesFile::DoExchange(COrvExchangeContext& context)
{
    const CEEPromType defaultRecord = DefaultRecord();
    const std::string currentVersion = "1.0.1";
    m_sVersion = currentVersion;
    ExchangeValue(context, kVersionSection, kVersionSection, m_sVersion, currentVersion);
    ExchangeTypeList(context, kListSection, kKeyPrefix, m_oList, defaultRecord);
    // Checks run only after a load and only on a file store; a null store skips them.
    COrvFileExchangeContext* store = GetFileStore(context);
    if (!context.IsSaving() && store)
        CheckRecords(*store);
}

void CEEPromTypesFile::CheckRecords(COrvFileExchangeContext& store)
{
    // Cleared first, so both describe only this load.
    m_oProblems.clear();
    m_oRefusal.reset();
    if (store.GetReadResult() == OwnFileRead::refused)
    {
        // A refused file gets only its refusal, and GetProblems stays empty.
        m_oRefusal = Refusal(GetFileName());
        return;
    }
    if (store.GetReadResult() == OwnFileRead::unreadable)
    {
        m_oProblems.push_back({gettext_noop("The file cannot be read: %s."), {store.GetReadProblem()}});
        return;
    }
    std::vector<std::string> keys;
    store.GetKeys(kListSection, keys);
    // Counts every key of the section shaped like a record key, whether it was read or not.
    const auto records = static_cast<size_t>(
        std::count_if(keys.begin(), keys.end(), [](const std::string& key) { return IsRecordKey(key, kKeyPrefix); }));
    // With keys Device1, Device2 and Device4 and two records read, this reports 3 and 2.
    if (records > m_oList.size())
        m_oProblems.push_back({gettext_noop("The file holds %s type records, of which only %s could be read:\ntheir "
                                            "numbers must run from Device1 on without a gap."),
                               {std::to_string(records), std::to_string(m_oList.size())}});
    std::string text;
    for (size_t i = 0; i < m_oList.size(); ++i)
    {
        // Each stored text is checked again as it stands, because ReadType accepted other
        // separators and trailing text that the read record no longer shows.
        if (store.GetValue(kListSection, KeyOf(i).c_str(), text) && !IsWellFormedRecord(text))
            m_oProblems.push_back({gettext_noop("%s does not read as it stands:\na field is not a number, a "
                                                "separator is not ',' or a field is missing or left over."),
                                   {KeyOf(i)}});
    }
    CheckLines(store);
}

void CEEPromTypesFile::CheckLines(const COrvFileExchangeContext& store)
{
    std::vector<CatalogueProblem> lines;
    size_t unnamed = 0;
    const auto add = [&](CatalogueProblem problem)
    {
        // Only the first ten line problems are kept; the rest are only counted.
        if (lines.size() < kNamedLines)
            lines.push_back(std::move(problem));
        else
            ++unnamed;
    };
    if (store.GetCutLines() > 0)
        add(CatalogueProblem::Counted(
            ngettext_noop("%s line holds a zero byte; nothing after it on that line is read.",
                          "%s lines hold a zero byte; nothing after it on those lines is read."),
            store.GetCutLines()));
    for (const COrvOptionEntry& entry : store.GetEntries())
        if (!IsTaken(entry))
            add({gettext_noop("The line \"%s\" yields no record."),
                 {Excerpt(COrvFileExchangeContext::FormatEntry(entry))}});
    for (const auto& [section, key] : store.GetRepeatedKeys())
        add({gettext_noop("%s is given more than once in section [%s]; only its first line is read."),
             {TerminalLine(key), TerminalLine(section)}});
    // Pushed before the line problems are appended, so this general cause comes ahead of them.
    if (m_oList.empty() && !lines.empty())
        m_oProblems.push_back({gettext_noop("No type record could be read from the file: it is no text of sections "
                                            "and keys (saved as UTF-16?), or its section [Device1] is misspelt."),
                               {}});
    m_oProblems.insert(m_oProblems.end(), lines.begin(), lines.end());
    if (unnamed > 0)
        m_oProblems.push_back(CatalogueProblem::Counted(
            ngettext_noop("%s more line could not be taken.", "%s more lines could not be taken."), unnamed));
}

CEEPromTypes::CEEPromTypes(const char* fileName) : m_oFile(fileName) {}

const CEEPromType* CEEPromTypes::Find(const std::string& name) const
{
    const auto it = m_oTypes.find(name);
    return it == m_oTypes.end() ? nullptr : it->second.get();
}

const CEEPromType* CEEPromTypes::Match(const std::string& name) const
{
    // An exact name wins even when other names differ from it only in case.
    if (const CEEPromType* exact = Find(name))
        return exact;
    const CEEPromType* match = nullptr;
    for (const auto& [key, type] : m_oTypes)
    {
        if (!SameName(key, name.c_str()))
            continue;
        // A second name equal up to case makes the match ambiguous: with AT25F512 and at25f512
        // stored, "At25f512" yields null.
        if (match != nullptr)
            return nullptr;
        match = type.get();
    }
    return match;
}

std::vector<std::string> CEEPromTypes::ClosestNames(const std::string& name, size_t count) const
{
    std::vector<std::pair<size_t, std::string>> ranked;
    ranked.reserve(m_oTypes.size());
    for (const auto& entry : m_oTypes)
        ranked.emplace_back(EditDistance(name, entry.first), entry.first);
    // Clamped to the map's size, so an empty map yields no names.
    count = std::min(count, ranked.size());
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(count), ranked.end());
    std::vector<std::string> names;
    for (size_t i = 0; i < count; ++i)
        names.push_back(std::move(ranked[i].second));
    return names;
}

int CEEPromTypes::Load()
{
    m_oFile.Exchange(0);
    // A copy, so ForgetLoadProblems clears only this list.
    m_oProblems = m_oFile.GetProblems();
    auto& list = m_oFile.GetList();
    for (size_t i = 0; i < list.size(); ++i)
    {
        std::string& name = list[i].name;
        // 17 key bytes plus 180 for the longest other fields leave 826 bytes for the name, so
        // names up to that length always fit.
        if (name.size() + kMaxKeyLength + kLongestOtherFields <= kMaxLineLength)
            continue;
        // Otherwise the real length of the other fields decides: with 40 bytes of them the name
        // may take 1023 - 17 - 40 = 966. Since others is at most 180, the subtraction cannot wrap.
        const size_t others = TypeToString(list[i]).size() - name.size();
        const size_t longest = kMaxLineLength - kMaxKeyLength - others;
        if (name.size() <= longest)
            continue;
        m_oProblems.push_back({gettext_noop("%s: the type name of %s bytes is cut to %s."),
                               {KeyOf(i), std::to_string(name.size()), std::to_string(longest)}});
        name = CutName(name, longest);
    }
    FromList();
    // The count includes records whose names repeat, before the map keeps one of each.
    const int count = static_cast<int>(m_oFile.GetList().size());
    m_oFile.GetList().clear();
    return count;
}

int CEEPromTypes::Save()
{
    // The list takes the records in the map's name order.
    ToList();
    const bool written = m_oFile.Exchange(1);
    m_oFile.GetList().clear();
    return written ? 1 : 0;
}

bool CEEPromTypes::FitsOneLine(const CEEPromType& type)
{
    // The record text plus 17 key bytes must stay within 1023, so a 1006-byte record fits and a
    // 1007-byte one does not.
    return kMaxKeyLength + TypeToString(type).size() <= kMaxLineLength;
}

bool CEEPromTypes::Remove(const std::string& name)
{
    return m_oTypes.erase(name) > 0;
}

bool CEEPromTypes::Update(const std::string& oldName, const CEEPromType& type)
{
    const auto it = m_oTypes.find(oldName);
    if (it == m_oTypes.end())
        return false;
    if (type.GetName() == oldName)
    {
        *it->second = type;
        return true;
    }
    if (m_oTypes.count(type.GetName()))
        return false;
    // Extracting the node and reinserting it under the new key keeps the same heap record, so
    // pointers from Find still point at it.
    auto node = m_oTypes.extract(it);
    *node.mapped() = type;
    node.key() = type.GetName();
    m_oTypes.insert(std::move(node));
    return true;
}

void CEEPromTypes::FromList()
{
    m_oTypes.clear();
    // Of several records with one name the last one counts.
    for (const CEEPromType& type : m_oFile.GetList())
        m_oTypes[type.GetName()] = std::make_unique<CEEPromType>(type);
}

void CEEPromTypes::ToList()
{
    auto& list = m_oFile.GetList();
    list.clear();
    for (const auto& [name, type] : m_oTypes)
        list.push_back(*type);
}

std::string CEEPromTypes::UnknownNameText(const std::string& name) const
{
    constexpr size_t kClosestNames = 3;
    // The three closest names, joined with ", " in distance order.
    return SubstituteText(gettext("The memory type %s is not in the catalogue; the closest names it holds: %s."),
                          {name, Join(ClosestNames(name, kClosestNames), ", ")});
}
