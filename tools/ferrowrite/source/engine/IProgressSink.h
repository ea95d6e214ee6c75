#pragma once

// The steps of an operation as a user follows them.
enum class ProgrammerStep : int
{
    Erasing,
    Writing,
    Verifying,
    Reading,
};

// What hears an operation's progress; every call comes from the operation's worker thread.
class IProgressSink
{
public:
    virtual ~IProgressSink() = default;

    // A new count of bytes to transfer: the step that follows starts again from 0.
    virtual void SetTotal(int bytes) = 0;
    virtual void AddProgress(int bytes) = 0;
    virtual void SetStatusText(const char*) {}
    virtual void SetStep(ProgrammerStep) {}
};
