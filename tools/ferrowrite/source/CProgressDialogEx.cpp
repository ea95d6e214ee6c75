#include "CProgressDialogEx.h"

#include <algorithm>

#include "COrvLock.h"
#include "FXMessageChannel.h"

#include <libintl.h>

using namespace FX;

FXDEFMAP(CProgressDialogEx)
CProgressDialogExMap[] = {
    FXMAPFUNC(SEL_COMMAND, CProgressDialogEx::ID_CANCEL, CProgressDialogEx::OnCmdCancel),
    // The toolkit would end the modal loop on a close and leave the worker running.
    FXMAPFUNC(SEL_CLOSE, 0, CProgressDialogEx::OnCmdCancel),
    FXMAPFUNC(SEL_IO_READ, CProgressDialogEx::ID_STATUS, CProgressDialogEx::OnStatusMessage),
    FXMAPFUNC(SEL_IO_READ, CProgressDialogEx::ID_TOTAL, CProgressDialogEx::OnTotalMessage),
    FXMAPFUNC(SEL_IO_READ, CProgressDialogEx::ID_FINISHED, CProgressDialogEx::OnFinishedMessage),
};

FXIMPLEMENT(CProgressDialogEx, FXProgressDialog, CProgressDialogExMap, ARRAYNUMBER(CProgressDialogExMap))

CProgressDialogEx::CProgressDialogEx(FXWindow* owner, ProgrammerMode mode)
    : FXProgressDialog(owner, gettext("Processing request"), "Data request is started.",
                       PROGRESSDIALOG_CANCEL | DECOR_TITLE | DECOR_BORDER | DECOR_RESIZE, 0, 0, 400, 140),
      m_poChannel(std::make_unique<FXMessageChannel>(owner->getApp()))
{
    SetMode(mode);
    setBarStyle(PROGRESSBAR_HORIZONTAL | PROGRESSBAR_PERCENTAGE);
}

CProgressDialogEx::~CProgressDialogEx()
{
    // The worker reports to this dialog and its channel: it must be gone first.
    Cancel();
    DeleteThread();
}

FXuint CProgressDialogEx::execute(FXuint placement)
{
    create();
    show(placement);
    ShowMessage(gettext("Connecting to hardware ... "));
    SetButtonCaption(false);
    m_nResult = kNoResult;
    m_bRunning = Start();
    if (!m_bRunning)
    {
        ShowMessage(gettext("The worker thread could not be started."));
        SetButtonCaption(true);
    }
    getApp()->refresh();
    return getApp()->runModalFor(this);
}

void CProgressDialogEx::ShowMessage(const char* text)
{
    setMessage(text);
    // The final report has several lines, longer in some languages: the dialog
    // grows until it shows them whole, within the screen, and never shrinks.
    const FXint width = std::min(std::max(getWidth(), getDefaultWidth()), getRoot()->getWidth());
    const FXint height = std::min(std::max(getHeight(), getDefaultHeight()), getRoot()->getHeight());
    if (width != getWidth() || height != getHeight())
        resize(width, height);
}

void CProgressDialogEx::SetButtonCaption(bool accept)
{
    cancel->setText(accept ? gettext("&Accept") : gettext("&Cancel"));
}

void CProgressDialogEx::SetTotal(int bytes)
{
    {
        COrvLock lock(m_oMutex);
        // Amounts of the previous phase that were not shown yet belong to the old total.
        m_nPendingTotal = bytes;
        m_bTotalPending = true;
        m_nPendingAmount = 0;
    }
    m_poChannel->message(this, FXSEL(SEL_IO_READ, ID_TOTAL));
}

void CProgressDialogEx::AddProgress(int bytes)
{
    if (bytes <= 0)
        return;
    COrvLock lock(m_oMutex);
    m_nPendingAmount += bytes;
}

void CProgressDialogEx::SetStatusText(const char* text)
{
    {
        COrvLock lock(m_oMutex);
        m_sStatusText = text ? text : "";
    }
    m_poChannel->message(this, FXSEL(SEL_IO_READ, ID_STATUS));
}

void CProgressDialogEx::Finished(int result)
{
    m_poChannel->message(this, FXSEL(SEL_IO_READ, ID_FINISHED), &result, sizeof result);
}

void CProgressDialogEx::ShowPendingTotal(bool pending, int total)
{
    if (!pending)
        return;
    setTotal(static_cast<FXuint>(total > 0 ? total : 0));
    setProgress(0);
}

long CProgressDialogEx::OnStatusMessage(FXObject*, FXSelector, void*)
{
    bool totalPending = false;
    int total = 0;
    int amount = 0;
    std::string text;
    {
        COrvLock lock(m_oMutex);
        totalPending = m_bTotalPending;
        total = m_nPendingTotal;
        m_bTotalPending = false;
        amount = m_nPendingAmount;
        m_nPendingAmount = 0;
        text = m_sStatusText;
    }
    // A status message posted before a new total may arrive after amounts reported
    // under it: the total goes first, so that they count against it.
    ShowPendingTotal(totalPending, total);
    if (amount > 0)
        increment(static_cast<FXuint>(amount));
    ShowMessage(text.c_str());
    return 1;
}

long CProgressDialogEx::OnTotalMessage(FXObject*, FXSelector, void*)
{
    bool totalPending = false;
    int total = 0;
    {
        COrvLock lock(m_oMutex);
        totalPending = m_bTotalPending;
        total = m_nPendingTotal;
        m_bTotalPending = false;
    }
    ShowPendingTotal(totalPending, total);
    return 1;
}

long CProgressDialogEx::OnFinishedMessage(FXObject*, FXSelector, void* ptr)
{
    m_nResult = ptr ? *static_cast<const int*>(ptr) : 0;
    m_bRunning = false;
    SetButtonCaption(true);
    return 1;
}

long CProgressDialogEx::OnCmdCancel(FXObject* sender, FXSelector, void* ptr)
{
    // Whether an operation runs is our own flag: a caption compared with a translation
    // turns a first press into a close whenever the catalogue spells them differently.
    if (m_bRunning)
    {
        Cancel();
        m_bRunning = false;
        SetButtonCaption(true);
        return 1;
    }
    FXProgressDialog::onCmdCancel(sender, FXSEL(SEL_COMMAND, ID_CANCEL), ptr);
    // A read closes the programmer dialog too: its image is ready for the caller.
    if (GetMode() == PROGRAMMER_MODE_READ)
        if (auto* owner = dynamic_cast<FXDialogBox*>(getOwner()))
            owner->handle(this, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
    return 1;
}
