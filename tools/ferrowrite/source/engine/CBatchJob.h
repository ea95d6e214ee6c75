#pragma once

#include "COrvWakePipe.h"
#include "IProgressDialog.h"
#include "ProgrammerJob.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class CEEPromType;
class CEEPromTypes;
class CHexfile;

// What a batch job is asked to do: its operation, the values the settings and the command
// line give, and its image file.
struct BatchJobRequest
{
    ProgrammerMode mode = PROGRAMMER_MODE_WRITE;
    // Connection, memory type name, baud rate, step time-out and fill value.
    ProgrammerJob values;
    // What the memory type's offer decides.
    JobChoice choice;
    std::string file;
    int fileType = 1;
    bool noCrcError = false;
    // The options the command line names: a clock mode, signal level or support voltage
    // that an option named and the type does not offer is replaced with a warning line.
    std::vector<std::string> namedOptions;
};

// One batch job ("read", "write", "verify" or "clear") from its values to its result line:
// the memory type looked up in the catalogue, the values the type does not offer replaced
// (with one warning line), the image loaded, the engine set up and started on its worker
// thread, and at its end a read image saved and the result line written. Nothing of it
// needs the toolkit: the batch window drives it, and so does a run without a display.
//
// The driving thread calls Begin, waits until the end descriptor is readable (cancelling
// meanwhile as it likes), then calls Conclude.
class CBatchJob : public IProgressDialog
{
public:
    // Results of a job that could not start.
    static constexpr int kThreadNotStarted = 255;
    static constexpr int kUnknownMemoryType = 160;

    // cancelRequest: once set (by a signal), a job that has not started sends nothing, and a
    // load or save under way ends the job cancelled. It outlives the job.
    CBatchJob(CEEPromTypes& catalogue, BatchJobRequest request, const std::atomic<bool>& cancelRequest);
    // Waits for a running worker.
    ~CBatchJob() override;

    // Also hears the worker's progress (null: nothing does); set before Begin.
    void SetProgressSink(IProgressSink* sink) { m_pSink = sink; }

    // 0 once the worker runs; otherwise the result of a job that could not start, whose
    // result line is written.
    int Begin();
    bool HasBegun() const { return m_eState != State::Ready; }
    bool IsRunning() const { return m_eState == State::Running; }
    // Readable once the worker has made its last report.
    int GetEndDescriptor() const { return m_oEnd.GetReadDescriptor(); }
    // Once the end descriptor is readable: waits for the worker (the gateway has its CLOSE),
    // saves a read image and writes the result line; the job's result.
    int Conclude();
    // The result of a job that has ended: refused at its begin, or concluded.
    int GetResult() const { return m_iEndResult; }

    // The values the job runs with, as the settings keep them; set once Begin has found the
    // memory type.
    const ProgrammerJob& GetValues() const { return m_oValues; }
    // Why the job could not start or its image could not be saved, for a status line;
    // empty otherwise.
    const std::string& GetFailureText() const { return m_sFailureText; }

    // Worker thread.
    void SetTotal(int bytes) override;
    void AddProgress(int bytes) override;
    void SetStatusText(const char* text) override;
    void SetStep(ProgrammerStep step) override;
    void SetResultLine(const std::string& line) override;
    void Finished(int result) override;

private:
    // The job's image, which hears the cancel request while it loads or saves.
    void CreateHexfile();
    int LoadImage(const CEEPromType& type);
    // Says on standard error which values that options named the job runs without.
    void ReportSubstitutedValues(const CEEPromType& type) const;
    // The text of a result of the engine or of the image, for this job's operation.
    std::string ResultText(int result) const;
    // A job that ends before its worker: the status text and the result line; result.
    int Refuse(int result, const std::string& status, const std::string& line);

    CEEPromTypes& m_rCatalogue;
    const BatchJobRequest m_oRequest;
    const std::atomic<bool>& m_rCancelRequest;
    ProgrammerJob m_oValues;
    std::unique_ptr<CHexfile> m_poHexfile;
    IProgressSink* m_pSink = nullptr;
    COrvWakePipe m_oEnd;
    enum class State
    {
        Ready,
        Running,
        Ended,
    };
    State m_eState = State::Ready;
    int m_iEndResult = 0;
    // Written by the worker before it wakes the end, read after it has ended.
    int m_iResult = 0;
    std::string m_sResultLine;
    std::string m_sFailureText;
};
