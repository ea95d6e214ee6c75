#pragma once

class CBatchJob;
class CSpiApp;
class CTerminalProgress;

// A batch job without its window: no display and no event loop. The main thread waits for
// the job's end and hears the termination signals (each cancels the job, as the window's
// cancel button does); where standard error is a terminal it draws the progress line.
class CHeadlessRunner
{
public:
    // Runs the application's job; its result. A job that started leaves the values it
    // used as the settings, written.
    static int Run(CSpiApp& app);
    // A started job, to its end: the wait of Run, then the job's conclusion; its result.
    static int Finish(CBatchJob& job, CTerminalProgress* progress = nullptr);
};
