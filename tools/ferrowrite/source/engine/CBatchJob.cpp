#include "CBatchJob.h"

#include "BatchExitStatus.h"
#include "CEEPromTypes.h"
#include "CHexProgrammer.h"
#include "CHexfile.h"
#include "COrvTrace.h"
#include "OrvPaths.h"
#include "OrvStandardError.h"
#include "OrvStandardOutput.h"
#include "OrvStrings.h"

#include <libintl.h>

#include <algorithm>
#include <sstream>

namespace
{
// The job's result for a result of loading or saving its image: a cancel, and data beyond
// the memory, end the job as the engine ends it for them.
int JobResult(int hexfileResult)
{
    switch (hexfileResult)
    {
    case CHexfile::resultCancelled:
        return PROGRAMMER_CANCELLED;
    case CHexfile::resultBeyondLimit:
        return PROGRAMMER_OUT_OF_RANGE;
    default:
        return hexfileResult;
    }
}

void TraceGlobal(const char* text, const std::string& detail = {})
{
    COrvTrace& trace = GetGlobalTrace();
    if (COrvTraceServer* server = trace.IsEnabled(TRACE_DEBUG2))
    {
        std::ostringstream line;
        line << text << detail << ORV_TRACE_LOCATION;
        trace.Write(TRACE_DEBUG2, line, server);
    }
}
} // namespace

CBatchJob::CBatchJob(CEEPromTypes& catalogue, BatchJobRequest request, const std::atomic<bool>& cancelRequest)
    : m_rCatalogue(catalogue), m_oRequest(std::move(request)), m_rCancelRequest(cancelRequest),
      m_oValues(m_oRequest.values)
{
}

CBatchJob::~CBatchJob()
{
    // The worker reports here: it must be gone before any member.
    DeleteThread();
}

int CBatchJob::Refuse(int result, const std::string& status, const std::string& line)
{
    m_eState = State::Ended;
    m_iEndResult = result;
    m_sFailureText = status;
    ReportBatchResult(static_cast<unsigned>(result), line);
    m_eState = State::Ended;
    m_iEndResult = result;
    return result;
}

int CBatchJob::Begin()
{
    // Asked to stop before it began: nothing is sent, nothing is written.
    if (m_rCancelRequest)
    {
        const std::string text = CHexProgrammer::ErrorText(PROGRAMMER_CANCELLED);
        return Refuse(PROGRAMMER_CANCELLED, text, text);
    }
    const CEEPromType* type = m_rCatalogue.Find(m_oRequest.values.deviceName);
    if (!type)
    {
        const std::string text = m_rCatalogue.UnknownNameText(m_oRequest.values.deviceName);
        return Refuse(kUnknownMemoryType, text, text);
    }
    m_oValues = WithOffered(m_oRequest.values, m_oRequest.choice, *type, m_oRequest.mode);
    ReportSubstitutedValues(*type);
    switch (m_oRequest.mode)
    {
    case PROGRAMMER_MODE_READ:
        CreateHexfile();
        m_poHexfile->SetFileName(m_oRequest.file.c_str());
        // The job's console trace must not precede the image in standard output.
        TakeStandardOutputFor(FindSaveTarget(m_oRequest.file));
        break;
    case PROGRAMMER_MODE_WRITE:
    case PROGRAMMER_MODE_VERIFY:
        if (const int result = LoadImage(*type))
            return result;
        break;
    default:
        break;
    }
    ProgrammerJob engineJob = m_oValues;
    // A batch clear erases the whole memory, whatever erase type the settings hold.
    if (m_oRequest.mode == PROGRAMMER_MODE_CLEAR)
        engineJob.eraseType = ERASE_TYPE_FULL;
    SetMode(m_oRequest.mode);
    // A read covers the whole memory: the engine sizes the image once the part has told its
    // page mode.
    ConfigureProgrammer(*CreateProgrammer(m_poHexfile.get()), m_oRequest.mode, engineJob, *type);
    if (m_oEnd.IsOpen() && Start())
    {
        m_eState = State::Running;
        return 0;
    }
    const std::string text = gettext("The worker thread could not be started.");
    return Refuse(kThreadNotStarted, text, text);
}

void CBatchJob::CreateHexfile()
{
    m_poHexfile = std::make_unique<CHexfile>();
    m_poHexfile->SetName("CMainBatchWindow:m_pHexfile");
    m_poHexfile->SetCancelRequest(&m_rCancelRequest);
}

int CBatchJob::LoadImage(const CEEPromType& type)
{
    CreateHexfile();
    // The memory is known before the load: an image that grows past it stops there. A type
    // the engine refuses is refused by the engine, with its own result.
    if (CHexProgrammer::AcceptsType(type))
        m_poHexfile->SetLoadLimit(CHexProgrammer::LargestMemoryBytes(type));
    TraceGlobal("Loading hexfile ", m_oRequest.file);
    const int result = m_poHexfile->Load(m_oRequest.file.c_str(), m_oRequest.fileType);
    TraceGlobal("Hexfile loaded.");
    if (result == 0)
        return 0;
    if (m_poHexfile->MayKeep(result) && m_oRequest.noCrcError)
    {
        if (!m_poHexfile->GetSkippedText().empty())
            ReportWarning(m_poHexfile->GetSkippedText());
        return 0;
    }
    const int jobResult = JobResult(result);
    return Refuse(jobResult, m_poHexfile->GetErrorText(),
                  jobResult == result ? m_poHexfile->GetReportText() : ResultText(jobResult));
}

void CBatchJob::ReportSubstitutedValues(const CEEPromType& type) const
{
    const struct
    {
        const char* option;
        const char* name;
        int named;
        int used;
    } values[] = {
        {"clock", gettext("clock mode"), m_oRequest.choice.clockMode, m_oValues.clockMode},
        {"level", gettext("signal level"), m_oRequest.choice.signalLevel, m_oValues.signalLevel},
        {"volt", gettext("support voltage"), m_oRequest.choice.voltage, m_oValues.voltage},
    };
    const std::vector<std::string>& namedOptions = m_oRequest.namedOptions;
    std::string named;
    std::string used;
    for (const auto& value : values)
    {
        if (value.named == value.used ||
            std::find(namedOptions.begin(), namedOptions.end(), value.option) == namedOptions.end())
            continue;
        const std::string separator = named.empty() ? "" : ", ";
        named += separator + value.name + " " + std::to_string(value.named);
        used += separator + value.name + " " + std::to_string(value.used);
    }
    if (!named.empty())
        ReportWarning(
            SubstituteText(gettext("%s does not offer %s; the job runs with %s."), {type.GetName(), named, used}));
}

std::string CBatchJob::ResultText(int result) const
{
    // A verify writes nothing.
    if (result == PROGRAMMER_OUT_OF_RANGE && m_oRequest.mode == PROGRAMMER_MODE_VERIFY)
        return gettext("The image holds data beyond the end of the memory; nothing was verified.");
    return CHexProgrammer::ErrorText(result);
}

int CBatchJob::Conclude()
{
    // The worker has reported its last; once it has ended, nothing else touches the image.
    DeleteThread();
    int result = m_iResult;
    std::string line = m_sResultLine.empty() || result == PROGRAMMER_OUT_OF_RANGE ? ResultText(result) : m_sResultLine;
    if (GetMode() == PROGRAMMER_MODE_READ && result == 0)
    {
        // In the format the file type names, by the format table's rule (FormatToWrite).
        const int saved = m_poHexfile->Save(m_poHexfile->GetFileName().c_str(), m_oRequest.fileType);
        result = JobResult(saved);
        line = result == saved ? m_poHexfile->GetReportText() : CHexProgrammer::ErrorText(result);
        if (result != 0)
            m_sFailureText = m_poHexfile->GetErrorText();
    }
    ReportBatchResult(static_cast<unsigned>(result), line);
    m_eState = State::Ended;
    m_iEndResult = result;
    return result;
}

void CBatchJob::SetTotal(int bytes)
{
    if (m_pSink)
        m_pSink->SetTotal(bytes);
}

void CBatchJob::AddProgress(int bytes)
{
    if (m_pSink)
        m_pSink->AddProgress(bytes);
}

void CBatchJob::SetStatusText(const char* text)
{
    if (m_pSink)
        m_pSink->SetStatusText(text);
}

void CBatchJob::SetStep(ProgrammerStep step)
{
    if (m_pSink)
        m_pSink->SetStep(step);
}

void CBatchJob::SetResultLine(const std::string& line)
{
    m_sResultLine = line;
}

void CBatchJob::Finished(int result)
{
    m_iResult = result;
    m_oEnd.Wake();
}
