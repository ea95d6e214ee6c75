#pragma once

#include <fx.h>

#include <string>

#include "TestDeadline.h"

// Ends every running event loop of the application once the deadline has
// passed, and fails the test saying what did not end: a window that never
// closes fails the test instead of hanging it. Create it after the
// application, so that it goes first.
class EventLoopDeadline : public FX::FXObject
{
    FXDECLARE(EventLoopDeadline)

public:
    enum
    {
        ID_EXPIRED = 1,
    };
    // The code the loops end with when the deadline passes.
    static constexpr FX::FXint ExpiredCode = -1000;

    EventLoopDeadline(FX::FXApp& app, std::string what, FX::FXuint timeoutMs = kDeadlineMs);
    ~EventLoopDeadline() override;
    EventLoopDeadline(const EventLoopDeadline&) = delete;
    EventLoopDeadline& operator=(const EventLoopDeadline&) = delete;

    long OnExpired(FX::FXObject*, FX::FXSelector, void*);

protected:
    EventLoopDeadline() = default;

private:
    FX::FXApp* m_pApp = nullptr;
    std::string m_sWhat;
    FX::FXuint m_nTimeoutMs = 0;
};
