/*
 * Forwards the engine's start, progress, step and finish to a progress dialog, when one was given.
 * Every call except OnStep is also handed on to the base class.
 */
#include "CProgressHexProgrammer.h"

#include "IProgressDialog.h"

CProgressHexProgrammer::CProgressHexProgrammer(CHexfile* image, IProgressDialog* dialog)
    : CHexProgrammer(image), m_pDialog(dialog)
{
}

void CProgressHexProgrammer::OnStart(int totalBytes)
{
    if (m_pDialog)
    {
        m_pDialog->SetTotal(totalBytes);
        m_pDialog->AddProgress(0);
    }
    CHexProgrammer::OnStart(totalBytes);
}

void CProgressHexProgrammer::OnProgress(int bytes, const char* text)
{
    if (m_pDialog)
    {
        // -1 passes only the text; no bytes are added.
        if (bytes != -1)
            m_pDialog->AddProgress(bytes);
        m_pDialog->SetStatusText(text);
    }
    CHexProgrammer::OnProgress(bytes, text);
}

void CProgressHexProgrammer::OnStep(ProgrammerStep step)
{
    if (m_pDialog)
        m_pDialog->SetStep(step);
}

void CProgressHexProgrammer::OnFinish(const char* text, int result)
{
    if (m_pDialog)
        m_pDialog->SetStatusText(text);
    CHexProgrammer::OnFinish(text, result);
    // The result line and Finished reach the dialog only after the base class has handled the
    // finish.
    if (m_pDialog)
    {
        m_pDialog->SetResultLine(ResultLine(result));
        m_pDialog->Finished(result);
    }
}
