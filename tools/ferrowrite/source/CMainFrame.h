#pragma once

#include <fx.h>

#include <array>
#include <memory>

class CHexfile;
class CSpiApp;
class CTerminationSignals;

// The interactive program's main window: menus, tool bar, status line, the
// list of recently opened files and an MDI client whose children show one
// image each. Commands that act on one image go to the MDI client, which hands
// them to the active child; without a child they gray out.
class CMainFrame : public FX::FXMainWindow
{
    FXDECLARE(CMainFrame)

public:
    enum
    {
        ID_ABOUT = FX::FXMainWindow::ID_LAST,
        ID_HELP,
        ID_OPEN,
        ID_RECENTFILE,
        ID_READ,
        ID_CLEAR,
        ID_DEVICETYPELIST,
        ID_OPTIONS,
        ID_DIGITALIO,
        ID_TERMINATE,
        ID_TOOLBAR_SHELL,
        ID_LAST
    };

    explicit CMainFrame(CSpiApp* app);
    ~CMainFrame() override;

    // Shows the window centred on the screen.
    void create() override;

    // Loads fileName (UTF-8, opened as it is) in format 0 automatic,
    // 1 Intel HEX, 2 S-record or 3 binary into a new child window, and puts it
    // at the top of the recent files; true when a window was opened.
    bool LoadHexfile(const FX::FXString& fileName, int format);
    // Asks about each image that is in no file (CHexfileWindow::MayClose); false when the
    // user chose to go on.
    bool MayQuit();

    FX::FXMDIClient* GetMDIClient() const { return m_pMDIClient; }
    FX::FXRecentFiles& GetRecentFiles() { return m_oRecentFiles; }

    long OnCmdAbout(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdHelp(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdOpen(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdRecentFile(FX::FXObject*, FX::FXSelector, void*);
    // A memory read into a new child window named "tmp" and a number.
    long OnCmdRead(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdClear(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdDeviceTypeList(FX::FXObject*, FX::FXSelector, void*);
    // Applies the options only when they were accepted.
    long OnCmdOptions(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdDigitalIO(FX::FXObject*, FX::FXSelector, void*);
    // The window manager's close: quits as File > Quit does, so that the window stays
    // when the user chooses to go on.
    long OnClose(FX::FXObject*, FX::FXSelector, void*);
    // The window manager's close of the floating tool bar: the bar docks at the top, where
    // the user could drag it back; the toolkit would delete it with its window.
    long OnCloseToolBar(FX::FXObject*, FX::FXSelector, void*);
    // SIGTERM, SIGINT or SIGHUP: cancels a running operation as its Cancel button does,
    // then quits as File > Quit does, so that the log, the settings and the catalogue
    // are written and the gateway gets its CLOSE; but it asks nothing, and a catalogue
    // that cannot be written unasked stays as it is.
    long OnCmdTerminate(FX::FXObject*, FX::FXSelector, void*);

protected:
    CMainFrame() = default;

private:
    enum Menu
    {
        MENU_FILE,
        MENU_HEXDATA,
        MENU_EXTRAS,
        MENU_WINDOW,
        MENU_HELP,
        MENU_COUNT
    };

    CSpiApp* App() const;
    void BuildMenus();
    void BuildToolBar();
    // Hands the image to a new active child window; unsaved: it is in no file.
    void OpenWindow(std::unique_ptr<CHexfile> hexfile, bool unsaved = false);

    // Declared first so that it goes last: the menu entries point at it.
    FX::FXRecentFiles m_oRecentFiles;
    std::unique_ptr<FX::FXToolBarShell> m_poToolBarShell;
    std::unique_ptr<FX::FXGIFIcon> m_poChildIcon;
    std::unique_ptr<FX::FXFont> m_poFont;
    std::array<std::unique_ptr<FX::FXMenuPane>, MENU_COUNT> m_aoMenuPanes;
    // Left to the toolkit, the panes would be deleted after the window's
    // accelerator table and crash the process at exit.
    std::unique_ptr<FX::FXMDIMenu> m_poMDIMenu;
    FX::FXMenuBar* m_pMenuBar = nullptr;
    FX::FXToolBar* m_pToolBar = nullptr;
    FX::FXDockSite* m_pTopDock = nullptr;
    FX::FXMDIClient* m_pMDIClient = nullptr;
    std::unique_ptr<CTerminationSignals> m_poSignals;
};
