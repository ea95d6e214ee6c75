#pragma once

#include <fx.h>

#include "IProgressDialog.h"

#include <cstdint>
#include <memory>
#include <string>

class CHexDumpText;
class CHexfile;
class CSpiApp;

// The MDI child that shows one memory image as a read-only hex dump and carries
// the commands on it. The dump fills in slices on a timer, so that even a large
// image shows its first lines at once; the close command waits for the last slice.
class CHexfileWindow : public FX::FXMDIChild
{
    FXDECLARE(CHexfileWindow)

public:
    // Commands; the main window sends them through the MDI client to the active child.
    enum
    {
        ID_WRITE_DATA = FX::FXMDIChild::ID_LAST,
        ID_VERIFY_DATA,
        ID_INFO,
        ID_EDIT_BYTE,
        ID_SAVE_AS,
        ID_TIMEOUT_LOAD,
        ID_OPTIMIZE,
        ID_LAST
    };

    // Takes ownership of model (null: the window stays empty) and builds the first
    // slice of the dump. The creator then creates the window and makes it active.
    CHexfileWindow(CHexfile* model, FX::FXMDIClient* client, FX::FXIcon* icon, FX::FXPopup* menu);
    ~CHexfileWindow() override;

    // The dump's font; the window does not own it.
    void setFont(FX::FXFont* font);
    FX::FXFont* getFont() const { return m_pFont; }

    CHexfile* GetHexfile() const { return m_pHexfile.get(); }
    FX::FXText* GetText() const { return m_pText; }
    bool IsLoading() const { return m_bLoading; }

    // The image is in no file as shown (read from a memory, optimised, or edited since it
    // was loaded or saved): the title carries a mark, and closing the window asks first.
    void MarkUnsaved();
    bool IsUnsaved() const { return m_bUnsaved; }
    // Asks whether to save an unsaved image: true when there is nothing to save, the
    // user chose to discard it, or it was saved; false when the user cancelled or the
    // save did not happen, and the window stays.
    bool MayClose();

    long OnCmdClose(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdWrite(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdVerify(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdInfo(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdEditByte(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdSaveAs(FX::FXObject*, FX::FXSelector, void*);
    long OnTimeoutLoad(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdOptimize(FX::FXObject*, FX::FXSelector, void*);
    long OnUpdEnable(FX::FXObject*, FX::FXSelector, void*);

protected:
    CHexfileWindow() = default;

private:
    // Builds the dump from the start: the first slice now, the rest on the timer.
    void StartDump();
    // Appends up to lines further lines; returns the time it took in milliseconds.
    double AppendSlice(int64_t lines);
    void UpdateTitle();
    // The save dialog, then the save; true when the image was saved.
    bool SaveAs();
    // The programmer dialog over this image: 1 write then verify, 3 verify.
    void RunProgrammer(ProgrammerMode mode);
    // The edited byte's line shows its new value; the dump starts again when the
    // edit changed the image's shape.
    void ShowEditedByte(int64_t address, size_t blocksBefore, int64_t minBefore, int64_t maxBefore);

    CSpiApp* m_pApp = nullptr; // never null once built
    FX::FXText* m_pText = nullptr;
    FX::FXFont* m_pFont = nullptr;
    std::unique_ptr<CHexfile> m_pHexfile;
    int m_iSavePattern = 0;
    FX::FXMDIClient* m_pClient = nullptr;
    FX::FXIcon* m_pIcon = nullptr;
    FX::FXPopup* m_pWindowMenu = nullptr;
    std::unique_ptr<CHexDumpText> m_poDump;
    // Lines of the next timed slice, adapted to the time the slices take.
    int64_t m_iSliceLines = 0;
    bool m_bLoading = false;
    bool m_bUnsaved = false;
};
