#pragma once

#include <fx.h>

#include "IProgressDialog.h"

#include <string>

class CEEPromType;
class CHexfile;
class CProgrammerInfo;
class CSpiApp;

// The modal dialog through which the program reads, writes, clears and verifies a
// memory: the settings panel for its mode and one action button, which checks the
// input and runs the operation in a progress dialog. After a read the caller finds
// the image in the CHexfile it passed in: one block of the range read, or empty when
// the read failed, was cancelled or never started.
class CProgrammerWindow : public FX::FXDialogBox
{
    FXDECLARE(CProgrammerWindow)

public:
    enum
    {
        ID_READ = FX::FXDialogBox::ID_LAST,
        ID_WRITE,
        ID_CLEAR,
        ID_VERIFY,
        ID_LAST
    };

    // mode: 0 read, 1 write then verify, 2 clear, 3 verify. hexfile is borrowed: the
    // image to fill (read) or to write and verify; null for clear. The owner belongs to
    // the Ferrowrite application (CSpiApp::Of).
    CProgrammerWindow(FX::FXWindow* owner, CHexfile* hexfile, ProgrammerMode mode);
    ~CProgrammerWindow() override;

    CProgrammerInfo* GetProgrammerInfo() const { return m_pProgrammerInfo; }
    FX::FXButton* GetActionButton() const { return m_pActionButton; }

    long OnCmdRead(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdWrite(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdClear(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdVerify(FX::FXObject*, FX::FXSelector, void*);

protected:
    CProgrammerWindow() = default;

private:
    void ShowInputError(const std::string& text);
    // The panel's memory type, or null after telling the user that the catalogue lacks it.
    const CEEPromType* SelectedDevice();
    // False after telling the user that the image holds data outside the memory.
    bool ImageFits(const CEEPromType& type);
    // Runs one operation of the panel's job in a progress dialog; its result, or the
    // progress dialog's kNoResult when the operation never reported its end.
    int RunOperation(ProgrammerMode mode, CHexfile* image, const CEEPromType& type);
    // Write and verify share their checks.
    long WriteOrVerify(ProgrammerMode mode);

    CSpiApp* m_pApp = nullptr; // never null once built
    CHexfile* m_pHexfile = nullptr;
    ProgrammerMode m_eMode = PROGRAMMER_MODE_READ;
    CProgrammerInfo* m_pProgrammerInfo = nullptr;
    FX::FXButton* m_pActionButton = nullptr;
};
