#include "CHexfile.h"

#include <libintl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <new>
#include <string_view>
#include <system_error>
#include <vector>

#include "CHexInput.h"
#include "CHexOutput.h"
#include "CHexReader.h"
#include "HexFormats.h"
#include "HexStreamOutput.h"
#include "OrvGettext.h"
#include "OrvPaths.h"
#include "OrvStrings.h"

namespace
{
// The translation of text with its first "%s" replaced by the file name and "%%" by "%".
// A translation is no format of its own: one with conversions too many shows them as
// they are rather than reading arguments that were never passed.
std::string FormatWithName(const char* text, const char* fileName)
{
    const std::string_view translated = gettext(text);
    std::string formatted;
    bool named = false;
    for (size_t i = 0; i < translated.size(); ++i)
    {
        const char next = i + 1 < translated.size() ? translated[i + 1] : '\0';
        if (translated[i] == '%' && (next == '%' || (next == 's' && !named)))
        {
            formatted += next == '%' ? std::string_view("%") : std::string_view(fileName);
            named = named || next == 's';
            ++i;
        }
        else
            formatted += translated[i];
    }
    return formatted;
}

// Errors of writing that making room in a file, flushing or closing it report: the file
// was open, and its content could not be saved.
bool IsWriteError(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EIO || error == EFBIG;
}

bool IsCancelRequested(const std::atomic<bool>* request)
{
    return request && request->load();
}

// Writes model in the format of writer to fileName: into a descriptor, pipe or device as
// it stands, over any other file safely, piece by piece as it is formatted; a cancel
// request is heard before each piece. Returns a result of CHexfile::Save, with the errno
// of a failure in error: a failure once the file is open is one of saving.
int StoreContent(const char* fileName, CHexWriter& writer, const CHexfile& model, const std::atomic<bool>* cancel,
                 int& error)
{
    const SaveTarget target = FindSaveTarget(fileName);
    bool opened = false;
    if (IsStreamTarget(target))
    {
        // A pipe may have no reader for as long as it likes: the content is made first,
        // and the write hears a cancel while it waits.
        std::string content;
        writer.Write(model, content);
        error = WriteIntoStream(target, content, cancel, opened);
    }
    else
    {
        int writeError = 0;
        const ContentSource source = [&](const ContentSink& put)
        {
            CHexOutput output(put, cancel);
            writer.WriteTo(model, output);
            writeError = output.Finish();
            return writeError;
        };
        if (ReplaceFileContents(fileName, source, error))
            error = 0;
        opened = writeError != 0 || IsWriteError(error);
    }
    if (error == 0)
        return CHexfile::resultOk;
    if (error == ECANCELED)
        return CHexfile::resultCancelled;
    return opened ? CHexfile::resultSaveFailed : CHexfile::resultOpenFailed;
}

constexpr size_t InfoBlockLimit = 18;
} // namespace

void CHexfile::SetName(const char* name)
{
    m_oTrace.SetInstanceName(name, nullptr);
}

void CHexfile::Clear()
{
    m_oBlocks.clear();
}

void CHexfile::SetFileName(const char* name)
{
    static std::atomic<unsigned> s_uUnnamed{1};
    if (name)
        m_sFileName = name;
    else
        m_sFileName = gettext("tmp") + std::to_string(s_uUnnamed++);
}

uint32_t CHexfile::GetTotalSize() const
{
    uint32_t total = 0;
    for (const auto& block : m_oBlocks)
        total += block->GetLength();
    return total;
}

void CHexfile::AddBlock(int64_t start, const uint8_t* data, uint32_t length)
{
    AddBlock(std::make_unique<CHexBlock>(start, data, length));
}

void CHexfile::AddBlock(std::unique_ptr<CHexBlock> block)
{
    m_iMaxAddress = std::max(m_iMaxAddress, block->GetEnd());
    m_oBlocks.push_back(std::move(block));
}

void CHexfile::RecalcMinMax()
{
    m_iMaxAddress = 0;
    bool first = true;
    for (const auto& block : m_oBlocks)
    {
        m_iMaxAddress = std::max(m_iMaxAddress, block->GetEnd());
        if (first || m_iMinAddress > block->GetStart())
            m_iMinAddress = block->GetStart();
        first = false;
    }
}

void CHexfile::SetByte(int64_t address, uint8_t value)
{
    for (const auto& block : m_oBlocks)
    {
        if (block->Holds(address))
        {
            block->GetData()[address - block->GetStart()] = value;
            return;
        }
    }
    m_oBlocks.push_back(std::make_unique<CHexBlock>(address, &value, 1));
    RecalcMinMax();
}

uint8_t CHexfile::GetByte(int64_t address) const
{
    if (address > m_iMaxAddress)
        return 0;
    for (const auto& block : m_oBlocks)
    {
        if (block->Holds(address))
            return block->GetData()[address - block->GetStart()];
    }
    return 0;
}

void CHexfile::TraceError()
{
    Trace(TRACE_ERROR, [&](std::ostream& text) { text << m_sErrorText; });
}

int CHexfile::Load(const char* fileName, int format)
{
    m_sErrorText.clear();
    m_sReportText.clear();
    m_sSkippedText.clear();
    if (!fileName)
        return resultOk;
    m_sFileName = fileName;

    // A directory opens but cannot be read: it counts as not opened.
    const CHexInputFile file(fileName);
    CHexInput input(file.GetDescriptor(), m_pCancelRequest);
    // Detection looks past comments and text at the file's start; a given format needs to
    // know only that the file is not empty.
    std::string head(format == formatUndefined ? DetectionSpan : 1, '\0');
    head.resize(file.IsOpen() ? input.Read(head.data(), head.size()) : 0);
    if (!file.IsOpen() || input.Failed())
    {
        m_sErrorText = FormatWithName("File <%s> could not be opened.", fileName);
        m_sReportText = m_sErrorText;
        TraceError();
        return resultOpenFailed;
    }

    int result;
    // Text in which no line begins with a record is no image unless the user names binary.
    const HexFormat* detected = format == formatUndefined && !head.empty() ? DetectHexFormat(head) : nullptr;
    const bool textWithoutRecord = format == formatUndefined && !head.empty() && !detected;
    if (input.Cancelled())
        result = resultCancelled;
    else if (head.empty())
        result = resultNoData;
    else if (textWithoutRecord)
        result = resultFormat;
    else
    {
        if (detected)
            format = detected->code;
        m_iFormat = format;
        // A code that is no format is kept as it is.
        std::unique_ptr<CHexReader> reader = FormatToRead(format).createReader();
        // A pipe cannot go back to its start: the reader takes the bytes read so far first.
        if (!input.Rewind())
            reader->SetHead(head);
        reader->SetLimit(m_uLoadLimit);
        try
        {
            result = reader->Read(input, *this, m_sErrorText);
        }
        catch (const std::bad_alloc&)
        {
            // Memory ran out before the budget did: the same refusal, with nothing half kept.
            Clear();
            result = resultTooLarge;
        }
        DescribeSkipped(*reader, fileName);
    }
    // Lines that hold no data byte (comments, end records) make no image.
    if (result == resultOk && m_oBlocks.empty())
        result = resultNoData;
    if (result == resultNoData)
        Trace(TRACE_WARNING,
              [&](std::ostream& text) { text << "Eingabe " << m_sFileName << " enth\xEF\xBF\xBDlt keine Daten."; });

    if (result != resultOk)
    {
        TraceError();
        const std::string lineText = std::move(m_sErrorText);
        DescribeLoadFailure(result, fileName, lineText, textWithoutRecord);
    }
    return result;
}

void CHexfile::DescribeLoadFailure(int result, const char* fileName, const std::string& lineText,
                                   bool textWithoutRecord)
{
    m_sErrorText.clear();
    m_sReportText.clear();
    if (textWithoutRecord)
    {
        m_sErrorText = SubstituteText(
            gettext("File <%s> is text in which no line begins with a record within its first 64 KiB: it is not "
                    "read as an image.\n\nOpened as \"%s\", its characters are read as bytes."),
            {fileName, gettext(FindHexFormat(formatBinary)->dialogName)});
        m_sReportText = FormatWithName(
            "File <%s> is text in which no line begins with a record within its first 64 KiB; -filetype 3 writes it "
            "as bytes.",
            fileName);
        return;
    }
    switch (result)
    {
    case resultFormat:
    case resultChecksum:
        m_sErrorText = FormatWithName("File <%s>: checksum error.\n\n", fileName) + lineText + "\n";
        m_sReportText = FormatWithName("File <%s>: ", fileName) + lineText;
        break;
    case resultRecordType:
        // Beside data the image may be kept: the question follows the line.
        m_sErrorText = MayKeep(result)
                           ? FormatWithName("File <%s>: record type not supported.\n\n", fileName) + lineText + "\n"
                           : FormatWithName("File <%s>: could not be opened.\n\n", fileName) + lineText;
        m_sReportText = FormatWithName("File <%s>: ", fileName) + lineText;
        break;
    case resultNoData:
        m_sErrorText = FormatWithName("File <%s>: could not be opened.\n\n", fileName);
        m_sReportText = FormatWithName("File <%s> holds no data.", fileName);
        break;
    case resultTooLarge:
        m_sErrorText = FormatWithName(
            "File <%s> cannot be loaded: its data is spread over more memory than the program may take.", fileName);
        break;
    case resultBeyondLimit:
        m_sErrorText = FormatWithName("File <%s> holds data beyond the end of the memory.", fileName);
        break;
    case resultCancelled:
        m_sErrorText = FormatWithName("File <%s>: cancelled.", fileName);
        break;
    default:
        m_sErrorText = FormatWithName("File <%s>: could not be opened.\n\n", fileName) + lineText;
        break;
    }
    if (m_sReportText.empty())
        m_sReportText = m_sErrorText;
}

void CHexfile::DescribeSkipped(const CHexReader& reader, const char* fileName)
{
    const size_t lines = reader.GetUnsupportedLines();
    if (lines == 0)
        return;
    const std::vector<std::string>& named = reader.GetUnsupportedTypes();
    std::string types;
    for (size_t i = 0; i < named.size(); ++i)
        types += (i == 0 ? "" : ", ") + (i < CHexReader::NamedTypes ? named[i] : std::string("..."));
    constexpr PluralText skipped =
        ngettext_noop("File <%s>: %s line of a record type that is not supported was skipped (%s).",
                      "File <%s>: %s lines of a record type that is not supported were skipped (%s).");
    m_sSkippedText =
        SubstituteText(ngettext(skipped.singular, skipped.plural, lines), {fileName, std::to_string(lines), types});
}

int CHexfile::Save(const char* fileName, int format)
{
    if (!fileName)
    {
        m_sErrorText.clear();
        m_sReportText.clear();
        return resultOk;
    }
    return Conclude(fileName, Store(fileName, format, m_pCancelRequest));
}

CHexfile::SaveOutcome CHexfile::Store(const char* fileName, int format, const std::atomic<bool>* cancel) const
{
    const HexFormat& chosen = FormatToWrite(format);
    const std::unique_ptr<CHexWriter> writer = chosen.createWriter();
    SaveOutcome outcome;
    try
    {
        if (IsCancelRequested(cancel))
            outcome.result = resultCancelled;
        else if (!writer->CanWrite(*this))
            outcome.result = resultSaveFailed;
        else
            outcome.result = StoreContent(fileName, *writer, *this, cancel, outcome.error);
    }
    catch (const std::bad_alloc&)
    {
        outcome.result = resultSaveFailed;
    }
    return outcome;
}

int CHexfile::Conclude(const char* fileName, const SaveOutcome& outcome)
{
    m_sErrorText.clear();
    m_sReportText.clear();
    if (outcome.result == resultOk)
    {
        m_sFileName = fileName;
        return resultOk;
    }
    // The system's reason, after the text of what failed.
    const std::string reason =
        outcome.error != 0 ? std::error_code(outcome.error, std::generic_category()).message() : "";
    switch (outcome.result)
    {
    case resultOpenFailed:
        m_sErrorText = SubstituteText(gettext("File <%s> could not be opened: %s"), {fileName, reason});
        break;
    case resultCancelled:
        m_sErrorText = FormatWithName("File <%s>: cancelled.", fileName);
        break;
    default:
        m_sErrorText = FormatWithName("File <%s> could not be saved.\n\n", fileName) + reason;
        break;
    }
    m_sReportText = m_sErrorText;
    Trace(TRACE_ERROR, [&](std::ostream& text) { text << m_sErrorText; });
    return outcome.result;
}

std::string CHexfile::GetInfo() const
{
    const HexFormat* format = FindHexFormat(m_iFormat);
    std::string info;
    info += gettext("Filename    : ") + GetFileNamePart(m_sFileName.c_str()) + "\n";
    const char* formatName = format && format->name ? format->name : gettext("undefined");
    info += gettext("Fileformat  : ") + std::string(formatName) + "\n";
    info += gettext("Total size   : ") + SizeText(GetTotalSize()) + "\n";
    info += gettext("Min. address : ") + HexString(static_cast<uint64_t>(m_iMinAddress), 8) + "\n";
    info += gettext("Max. address : ") + HexString(static_cast<uint64_t>(m_iMaxAddress), 8) + "\n";
    info += gettext("Memory blocks: ") + std::to_string(m_oBlocks.size()) + "\n\n";
    for (size_t i = 0; i < m_oBlocks.size(); ++i)
    {
        const CHexBlock& block = *m_oBlocks[i];
        info += gettext("Block  ") + std::to_string(i + 1) + ": " +
                HexString(static_cast<uint64_t>(block.GetStart()), 8) + " - " +
                HexString(static_cast<uint64_t>(block.GetEnd()), 8) + "\n";
        if (i + 1 == InfoBlockLimit)
        {
            info += "...\n";
            break;
        }
    }
    return info;
}

std::string CHexfile::HexString(const uint64_t& value, int width)
{
    std::string digits;
    uint64_t rest = value;
    do
    {
        digits.insert(digits.begin(), HexDigitsLower[rest & 0xF]);
        rest >>= 4;
    } while (rest != 0);
    if (static_cast<int>(digits.size()) < width)
        digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return "0x" + digits;
}
