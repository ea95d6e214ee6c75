#include "FXMessageChannel.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace FX;

FXDEFMAP(FXMessageChannel)
FXMessageChannelMap[] = {
    FXMAPFUNC(SEL_IO_READ, FXMessageChannel::ID_IO_READ, FXMessageChannel::onIORead),
};

FXIMPLEMENT(FXMessageChannel, FXObject, FXMessageChannelMap, ARRAYNUMBER(FXMessageChannelMap))

FXMessageChannel::FXMessageChannel(FXApp* application) : app(application)
{
    int ends[2];
    // Non-blocking on both ends: a full pipe already holds a pending wake-up, and the
    // GUI thread drains it without waiting.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = ends[0];
    writeEnd = ends[1];
    app->addInput(readEnd, INPUT_READ, this, ID_IO_READ);
}

FXMessageChannel::~FXMessageChannel()
{
    if (readEnd < 0)
        return;
    app->removeInput(readEnd, INPUT_READ);
    ::close(readEnd);
    ::close(writeEnd);
}

FXbool FXMessageChannel::message(FXObject* target, FXSelector selector, const void* data, FXint size)
{
    if (writeEnd < 0)
        return FALSE;
    Message entry{target, selector, {}};
    if (data && size > 0)
        entry.data.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
    {
        std::lock_guard<std::mutex> lock(mutex);
        queue.push_back(std::move(entry));
    }
    const char wake = 0;
    ssize_t written;
    do
        written = ::write(writeEnd, &wake, 1);
    while (written < 0 && errno == EINTR);
    return TRUE;
}

long FXMessageChannel::onIORead(FXObject*, FXSelector, void*)
{
    char drain[256];
    for (;;)
    {
        const ssize_t got = ::read(readEnd, drain, sizeof drain);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
    }
    // Delivered one at a time outside the lock: a handler may post again, or run a modal
    // loop that delivers the rest.
    for (;;)
    {
        Message entry;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (queue.empty())
                break;
            entry = std::move(queue.front());
            queue.pop_front();
        }
        if (entry.target)
            entry.target->handle(this, entry.selector, entry.data.empty() ? nullptr : entry.data.data());
    }
    return 1;
}
