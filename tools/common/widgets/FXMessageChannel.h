#pragma once

#include <fx.h>

#include <deque>
#include <mutex>
#include <vector>

// Hands messages from any thread to objects on the GUI thread. Posting copies the
// message into a queue and wakes the event loop through a pipe that is registered with
// FXApp::addInput, so the poster never waits for the GUI thread; the GUI thread
// delivers the messages in the order they were posted.
class FXMessageChannel : public FX::FXObject
{
    FXDECLARE(FXMessageChannel)

public:
    enum
    {
        ID_IO_READ = 1,
    };

    explicit FXMessageChannel(FX::FXApp* application);
    ~FXMessageChannel() override;
    FXMessageChannel(const FXMessageChannel&) = delete;
    FXMessageChannel& operator=(const FXMessageChannel&) = delete;

    // Any thread: target receives selector with a copy of size bytes of data (null data
    // when size is 0). False when the channel could not be set up.
    FX::FXbool message(FX::FXObject* target, FX::FXSelector selector, const void* data = nullptr, FX::FXint size = 0);

    // GUI thread: delivers whatever is queued now.
    long onIORead(FX::FXObject*, FX::FXSelector, void*);

protected:
    FXMessageChannel() = default;

private:
    struct Message
    {
        FX::FXObject* target = nullptr;
        FX::FXSelector selector = 0;
        std::vector<char> data;
    };

    FX::FXApp* app = nullptr;
    int readEnd = -1;
    int writeEnd = -1;
    std::mutex mutex;
    std::deque<Message> queue;
};
