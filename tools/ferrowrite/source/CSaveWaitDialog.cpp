/*
 * Saves an image to a stream target, whose writes wait until a program reads them, by running the
 * store on a background worker. Meanwhile a modal box, shown only after 300 ms, lets the user
 * cancel. Save picks this path and Run drives it. The worker's end reaches the GUI thread as an
 * ID_DONE message, which ends the modal loop.
 */
#include "CSaveWaitDialog.h"

#include <libintl.h>

#include <cerrno>

#include "CCharsetConverter.h"
#include "COrvBackgroundJob.h"
#include "FXMessageChannel.h"
#include "HexStreamOutput.h"
#include "OrvPaths.h"
#include "OrvStrings.h"

using namespace FX;

FXDEFMAP(CSaveWaitDialog)
CSaveWaitDialogMap[] = {
    FXMAPFUNC(SEL_TIMEOUT, CSaveWaitDialog::ID_SHOW, CSaveWaitDialog::OnShow),
    FXMAPFUNC(SEL_COMMAND, CSaveWaitDialog::ID_DONE, CSaveWaitDialog::OnDone),
};

FXIMPLEMENT(CSaveWaitDialog, FXDialogBox, CSaveWaitDialogMap, ARRAYNUMBER(CSaveWaitDialogMap))

namespace
{
// A save that a reader takes at once shows no box.
constexpr FXuint kShowDelayMs = 300;
// The box's lines do not wrap: a long name would make it wider than the screen.
constexpr size_t kBoxLineWidth = 90;
} // namespace

CSaveWaitDialog::CSaveWaitDialog(FXWindow* owner, const char* fileName)
    : FXDialogBox(owner, gettext("Saving hex data"), DECOR_TITLE | DECOR_BORDER | DECOR_CLOSE),
      m_poChannel(std::make_unique<FXMessageChannel>(owner->getApp()))
{
    const std::string text = SubstituteText(gettext("Saving into <%s> waits until a program reads from it."),
                                            {CCharsetConverter::Instance().ShownName(fileName)});
    new FXLabel(this, WrapLines(text, kBoxLineWidth).c_str(), nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X);
    new FXHorizontalSeparator(this, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    auto* buttons = new FXHorizontalFrame(this, LAYOUT_FILL_X);
    new FXButton(buttons, gettext("&Cancel"), nullptr, this, ID_CANCEL,
                 BUTTON_INITIAL | BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT);
}

CSaveWaitDialog::~CSaveWaitDialog()
{
    // Run removes it already; this also covers a box destroyed any other way, so OnShow never
    // reaches a freed box.
    getApp()->removeTimeout(this, ID_SHOW);
}

int CSaveWaitDialog::Save(FXWindow* owner, CHexfile& image, const char* fileName, int format)
{
    // A null name or an ordinary file is saved directly on this thread, with no box.
    if (!fileName || !IsStreamTarget(FindSaveTarget(fileName)))
        return image.Save(fileName, format);
    // The worker sees only a const view of the image, which Conclude touches again only after Run
    // has waited for the worker.
    const CHexfile& shown = image;
    CSaveWaitDialog box(owner, fileName);
    const CHexfile::SaveOutcome outcome =
        box.Run([&](const std::atomic<bool>& cancel) { return shown.Store(fileName, format, &cancel); });
    return image.Conclude(fileName, outcome);
}

CHexfile::SaveOutcome CSaveWaitDialog::Run(const Job& job)
{
    // Remains cancelled with ECANCELED if the job never assigns it.
    CHexfile::SaveOutcome outcome{CHexfile::resultCancelled, ECANCELED};
    create();
    getApp()->addTimeout(this, ID_SHOW, kShowDelayMs);
    {
        COrvBackgroundJob worker;
        worker.Start(
            [&]
            {
                outcome = job(m_bCancel);
                m_poChannel->message(this, FXSEL(SEL_COMMAND, ID_DONE));
            });
        // Hidden at first, the box already keeps the user's input from the other windows,
        // which the save reads.
        getApp()->runModalFor(this);
        // Whether the loop ended by ID_DONE or by Cancel or close, the flag asks the job to stop
        // and Wait joins it, so outcome and the flag outlive the worker.
        m_bCancel = true;
        worker.Wait();
    }
    // A save that finishes within the delay removes the timer before it fires, so the box never
    // appears.
    getApp()->removeTimeout(this, ID_SHOW);
    hide();
    return outcome;
}

long CSaveWaitDialog::OnShow(FXObject*, FXSelector, void*)
{
    show(PLACEMENT_OWNER);
    return 1;
}

long CSaveWaitDialog::OnDone(FXObject*, FXSelector, void*)
{
    getApp()->stopModal(this, TRUE);
    return 1;
}
