/*
 * Keeps the engine from CreateProgrammer until Start moves it into a CProgrammerThread. If the
 * thread fails to start, Start takes the engine back so the caller can try again. The destructor
 * waits for any worker through DeleteThread.
 */
#include "IProgressDialog.h"

#include "CProgrammerThread.h"
#include "CProgressHexProgrammer.h"

IProgressDialog::IProgressDialog() = default;

IProgressDialog::~IProgressDialog()
{
    DeleteThread();
}

CHexProgrammer* IProgressDialog::CreateProgrammer(CHexfile* image)
{
    m_poProgrammer = std::make_unique<CProgressHexProgrammer>(image, this);
    m_poProgrammer->SetName("IProgressDialog:m_pProgrammer");
    return m_poProgrammer.get();
}

bool IProgressDialog::Start()
{
    // Waits for the previous worker to end before a new one takes the engine.
    DeleteThread();
    if (!m_poProgrammer)
        return false;
    m_poThread = std::make_unique<CProgrammerThread>(std::move(m_poProgrammer), m_eMode);
    if (m_poThread->Start())
        return true;
    m_poProgrammer = m_poThread->TakeProgrammer();
    m_poThread.reset();
    return false;
}

void IProgressDialog::Cancel()
{
    if (m_poThread)
        m_poThread->Cancel();
    // Reaches an engine that was created but not yet handed to a thread.
    if (m_poProgrammer)
        m_poProgrammer->Cancel();
}

void IProgressDialog::DeleteThread()
{
    m_poThread.reset();
}
