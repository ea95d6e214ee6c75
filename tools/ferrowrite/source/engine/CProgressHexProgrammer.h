#pragma once

#include "CHexProgrammer.h"

class IProgressDialog;

// The engine that forwards its start, progress and finish to a progress interface.
class CProgressHexProgrammer : public CHexProgrammer
{
public:
    CProgressHexProgrammer(CHexfile* image, IProgressDialog* dialog);
    ~CProgressHexProgrammer() override = default;

    void OnStart(int totalBytes) override;
    void OnFinish(const char* text, int result) override;
    void OnProgress(int bytes, const char* text) override;
    void OnStep(ProgrammerStep step) override;

private:
    IProgressDialog* m_pDialog;
};
