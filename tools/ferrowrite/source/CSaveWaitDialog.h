#pragma once

#include <fx.h>

#include <atomic>
#include <functional>
#include <memory>

#include "CHexfile.h"

class FXMessageChannel;

// Saves an image for the hex-file window. A file is saved at once. A pipe, a device or a
// descriptor of the program (standard output) may wait for a reader or for room for as
// long as it likes: that save runs on a thread of its own while the windows go on, and
// this box, shown once the save has taken a moment, lets the user end it. Cancel, Escape
// and the window manager's close end the save with nothing more written, and so does
// quitting the program (a signal), which ends every modal loop.
class CSaveWaitDialog : public FX::FXDialogBox
{
    FXDECLARE(CSaveWaitDialog)

public:
    enum
    {
        ID_SHOW = FX::FXDialogBox::ID_LAST,
        ID_DONE,
        ID_LAST
    };

    // CHexfile::Save of image, as the window's Save As makes it; its result.
    static int Save(FX::FXWindow* owner, CHexfile& image, const char* fileName, int format);

    ~CSaveWaitDialog() override;
    CSaveWaitDialog(const CSaveWaitDialog&) = delete;
    CSaveWaitDialog& operator=(const CSaveWaitDialog&) = delete;

    long OnShow(FX::FXObject*, FX::FXSelector, void*);
    long OnDone(FX::FXObject*, FX::FXSelector, void*);

protected:
    CSaveWaitDialog() = default;

private:
    using Job = std::function<CHexfile::SaveOutcome(const std::atomic<bool>& cancel)>;

    CSaveWaitDialog(FX::FXWindow* owner, const char* fileName);
    // Runs job on a thread of its own and the box's modal loop until the job ends or the
    // loop is ended; then cancels the job and waits for it.
    CHexfile::SaveOutcome Run(const Job& job);

    std::unique_ptr<FXMessageChannel> m_poChannel;
    std::atomic<bool> m_bCancel{false};
};
