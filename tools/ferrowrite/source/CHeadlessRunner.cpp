#include "CHeadlessRunner.h"

#include "CBatchJob.h"
#include "CSpiApp.h"
#include "CTerminalProgress.h"
#include "CTerminationSignals.h"

#include <unistd.h>

#include <memory>

int CHeadlessRunner::Run(CSpiApp& app)
{
    // Before the job, which its worker reports to.
    std::unique_ptr<CTerminalProgress> progress;
    if (::isatty(STDERR_FILENO))
        progress = std::make_unique<CTerminalProgress>();
    CBatchJob job(app.GetEEPromTypes(), app.GetBatchJobRequest(), CTerminationSignals::GetCancelRequest());
    job.SetProgressSink(progress.get());
    const int started = job.Begin();
    if (started != 0)
        return started;
    app.StoreJob(job.GetValues());
    const int result = Finish(job, progress.get());
    // Writes the settings, as the end of the window's event loop does.
    app.exit(result);
    return result;
}

int CHeadlessRunner::Finish(CBatchJob& job, CTerminalProgress* progress)
{
    if (progress)
        CTerminationSignals::AwaitWithoutToolkit(
            job.GetEndDescriptor(), [&job] { job.Cancel(); }, [progress] { progress->Draw(); },
            CTerminalProgress::kPeriod);
    else
        CTerminationSignals::AwaitWithoutToolkit(job.GetEndDescriptor(), [&job] { job.Cancel(); });
    // The report that follows starts a line of its own.
    if (progress)
        progress->End();
    return job.Conclude();
}
