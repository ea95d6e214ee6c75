#include "CProgressDialogEx.h"

#include <algorithm>

#include "CProgressRelay.h"
#include "FXMessageChannel.h"

#include <libintl.h>

using namespace FX;

FXDEFMAP(CProgressDialogEx)
CProgressDialogExMap[] = {
    FXMAPFUNC(SEL_COMMAND, CProgressDialogEx::ID_CANCEL, CProgressDialogEx::OnCmdCancel),
    // The toolkit would end the modal loop on a close and leave the worker running.
    FXMAPFUNC(SEL_CLOSE, 0, CProgressDialogEx::OnCmdCancel),
    FXMAPFUNC(SEL_IO_READ, CProgressDialogEx::ID_FINISHED, CProgressDialogEx::OnFinishedMessage),
};

FXIMPLEMENT(CProgressDialogEx, FXProgressDialog, CProgressDialogExMap, ARRAYNUMBER(CProgressDialogExMap))

CProgressDialogEx::CProgressDialogEx(FXWindow* owner, ProgrammerMode mode)
    : FXProgressDialog(owner, gettext("Processing request"), "Data request is started.",
                       PROGRESSDIALOG_CANCEL | DECOR_TITLE | DECOR_BORDER | DECOR_RESIZE, 0, 0, 400, 140),
      m_poChannel(std::make_unique<FXMessageChannel>(owner->getApp())),
      m_poRelay(
          std::make_unique<CProgressRelay>(owner->getApp(), *m_poChannel,
                                           [this](const CLatestProgress::State& state, bool newTotal, bool newText)
                                           {
                                               if (newTotal)
                                                   setTotal(static_cast<FXuint>(std::max(state.total, 0)));
                                               setProgress(static_cast<FXuint>(state.done));
                                               if (newText)
                                                   ShowMessage(state.text.c_str());
                                           }))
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
    m_poRelay->SetTotal(bytes);
}

void CProgressDialogEx::AddProgress(int bytes)
{
    m_poRelay->AddProgress(bytes);
}

void CProgressDialogEx::SetStatusText(const char* text)
{
    m_poRelay->SetStatusText(text);
}

void CProgressDialogEx::Finished(int result)
{
    m_poChannel->message(this, FXSEL(SEL_IO_READ, ID_FINISHED), &result, sizeof result);
}

long CProgressDialogEx::OnFinishedMessage(FXObject*, FXSelector, void* ptr)
{
    // The last status text and amount come before the end.
    m_poRelay->Flush();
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
