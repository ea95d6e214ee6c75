/*
 * The main window of the interactive program. Its constructor builds the menus and the toolbar
 * from the static command tables below, sending each entry to the frame, the MDI client, the
 * recent-file list or the application according to its Target. Opening a file, picking a recent
 * file and reading a device each produce a CHexfile, which OpenWindow hands to a new
 * CHexfileWindow child of the MDI client. Reading, clearing, the device list, the options and the
 * digital IO settings run as modal dialogs. Closing the window and termination signals both go
 * through the application instead of deleting the window directly.
 */
#include "CMainFrame.h"

#include <libintl.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "CDigitalWindow.h"
#include "CEEPromWindow.h"
#include "CFixedFileDialog.h"
#include "CHexfile.h"
#include "CHexfileWindow.h"
#include "COptionWindow.h"
#include "COrvTrace.h"
#include "CProgrammerWindow.h"
#include "CProgressDialogEx.h"
#include "CSpiApp.h"
#include "CTerminationSignals.h"
#include "FXRegistryLine.h"
#include "FerrowriteIcons.h"
#include "HexFilePatterns.h"
#include "IProgressDialog.h"
#include "OrvGettext.h"
#include "OrvTraceIf.h"
#include "FXMessageBoxEx.h"

using namespace FX;

// Each command ID is routed to its handler. SEL_CLOSE with ID 0 is this window's own close.
// SEL_CLOSE with ID_TOOLBAR_SHELL comes from the floating shell of the undocked toolbar.
FXDEFMAP(CMainFrame)
CMainFrameMap[] = {
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_ABOUT, CMainFrame::OnCmdAbout),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_HELP, CMainFrame::OnCmdHelp),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_OPEN, CMainFrame::OnCmdOpen),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_RECENTFILE, CMainFrame::OnCmdRecentFile),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_READ, CMainFrame::OnCmdRead),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_CLEAR, CMainFrame::OnCmdClear),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_DEVICETYPELIST, CMainFrame::OnCmdDeviceTypeList),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_OPTIONS, CMainFrame::OnCmdOptions),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_DIGITALIO, CMainFrame::OnCmdDigitalIO),
    FXMAPFUNC(SEL_COMMAND, CMainFrame::ID_TERMINATE, CMainFrame::OnCmdTerminate),
    FXMAPFUNC(SEL_CLOSE, 0, CMainFrame::OnClose),
    FXMAPFUNC(SEL_CLOSE, CMainFrame::ID_TOOLBAR_SHELL, CMainFrame::OnCloseToolBar),
};

// Messages missing from the map fall through to FXMainWindow's handlers.
FXIMPLEMENT(CMainFrame, FXMainWindow, CMainFrameMap, ARRAYNUMBER(CMainFrameMap))

namespace
{
constexpr const char* kTitle = "Ferrowrite";
// Given to every CHexfile made here, whether it comes from a load or a read, before it is used.
constexpr const char* kHexfileTraceName = "CHexfileWindow:m_pHexfile";
// Number of recent-file entries, from FXRecentFiles::ID_FILE_1 to ID_FILE_1 + 9. It matches the
// "FILE10" key that LoadHexfile checks.
constexpr int kRecentEntries = 10;

// Who carries out an entry's command.
enum class Target
{
    // The enumerators' order is the index into the targets arrays in BuildMenus and BuildToolBar.
    // Reordering them means reordering both arrays.
    Frame,
    Client, // the active child, through the MDI client; grays out without one
    Recent,
    App,
};

// One menu entry or toolbar button. The text is an untranslated message id and is translated when
// the entry is built. Its tab-separated fields are the label, the accelerator (menus) or tip
// (buttons), and the status-line help.
struct Command
{
    const char* text;
    int icon; // an AppIcon, or -1 for none
    Target target;
    // The message ID sent to the chosen target.
    FXSelector selector;
};

// Kept as an int, so a table field can hold either an AppIcon or -1.
constexpr int NoIcon = -1;
constexpr int Icon(AppIcon icon)
{
    return static_cast<int>(icon);
}

// The File menu is assembled in BuildMenus: this head, a separator, the recent entries, kFileTail,
// another separator, then kQuit.
const Command kFileHead[] = {
    {gettext_noop("&Open\tCtl-O\tOpen/load hex data from file."), Icon(AppIcon::Open), Target::Frame,
     CMainFrame::ID_OPEN},
    {gettext_noop("&Save As\tCtl-S\tSave hex data as."), Icon(AppIcon::SaveAs), Target::Client,
     CHexfileWindow::ID_SAVE_AS},
};

const Command kFileTail[] = {
    {gettext_noop("&Clear Recent Files"), NoIcon, Target::Recent, FXRecentFiles::ID_CLEAR},
};

const Command kQuit[] = {
    {gettext_noop("&Quit\tCtl-Q\tQuit application."), Icon(AppIcon::Quit), Target::App, FXApp::ID_QUIT},
};

// Client entries go to the active child and gray out while there is none.
const Command kHexDataMenu[] = {
    {gettext_noop("&Read data\t\tRead data from memory device."), Icon(AppIcon::ReadData), Target::Frame,
     CMainFrame::ID_READ},
    {gettext_noop("C&lear data\t\tClear EEPROM."), Icon(AppIcon::ClearData), Target::Frame, CMainFrame::ID_CLEAR},
    {gettext_noop("&Write data\t\tWrite data to memory device."), Icon(AppIcon::WriteData), Target::Client,
     CHexfileWindow::ID_WRITE_DATA},
    {gettext_noop("&Verify data\t\tVerify data with memory device data."), Icon(AppIcon::VerifyData), Target::Client,
     CHexfileWindow::ID_VERIFY_DATA},
    {gettext_noop("&Edit byte\t\tEdit single data byte."), Icon(AppIcon::EditByte), Target::Client,
     CHexfileWindow::ID_EDIT_BYTE},
    {gettext_noop("&Optimize\t\tOptimize hexfile"), Icon(AppIcon::Optimize), Target::Client,
     CHexfileWindow::ID_OPTIMIZE},
    {gettext_noop("&Info\t\tSee properties of hex data"), Icon(AppIcon::Info), Target::Client, CHexfileWindow::ID_INFO},
};

const Command kExtrasMenu[] = {
    {gettext_noop("&Digital IO settings \t\tSee/change digital IO settings."), Icon(AppIcon::DigitalIO), Target::Frame,
     CMainFrame::ID_DIGITALIO},
    {gettext_noop("&Device type list\t\tSee/change memory device type definitions."), Icon(AppIcon::DeviceList),
     Target::Frame, CMainFrame::ID_DEVICETYPELIST},
    {gettext_noop("&Options\t\tSee/change program options."), NoIcon, Target::Frame, CMainFrame::ID_OPTIONS},
};

// In BuildMenus these are followed by a separator, four numbered window entries and kWindowTail.
const Command kWindowHead[] = {
    {gettext_noop("Tile &Horizontally"), NoIcon, Target::Client, FXMDIClient::ID_MDI_TILEHORIZONTAL},
    {gettext_noop("Tile &Vertically"), NoIcon, Target::Client, FXMDIClient::ID_MDI_TILEVERTICAL},
    {gettext_noop("C&ascade"), NoIcon, Target::Client, FXMDIClient::ID_MDI_CASCADE},
    {gettext_noop("&Close"), NoIcon, Target::Client, FXMDIClient::ID_MDI_CLOSE},
};

const Command kWindowTail[] = {
    {gettext_noop("&Others..."), NoIcon, Target::Client, FXMDIClient::ID_MDI_OVER_5},
};

// The toolkit's menu of the child windows, entry by entry: it does not translate its texts.
const struct
{
    // Applied by position to the menu-command entries of the MDI menu in the constructor. If the
    // toolkit's entry order differed from this list, texts would land on the wrong entries.
    const char* caption;
    const char* help;
} kChildMenuTexts[] = {
    {gettext_noop("&Next"), gettext_noop("Next window.")},
    {gettext_noop("&Previous"), gettext_noop("Previous window.")},
    {gettext_noop("&Restore"), gettext_noop("Restore window.")},
    {gettext_noop("&Minimize"), gettext_noop("Minimize window.")},
    {gettext_noop("Ma&ximize"), gettext_noop("Maximize window.")},
    {gettext_noop("&Close"), gettext_noop("Close window.")},
};

const Command kHelpMenu[] = {
    {gettext_noop("&About Ferrowrite..."), NoIcon, Target::Frame, CMainFrame::ID_ABOUT},
    {gettext_noop("&Help..."), NoIcon, Target::Frame, CMainFrame::ID_HELP},
};

// A null text is a separator.
const Command kToolBarLeft[] = {
    {gettext_noop("Open\t\tOpen/load hex data from file."), Icon(AppIcon::Open), Target::Frame, CMainFrame::ID_OPEN},
    {gettext_noop("Save As\t\tSave hex data as."), Icon(AppIcon::SaveAs), Target::Client, CHexfileWindow::ID_SAVE_AS},
    {nullptr, NoIcon, Target::Frame, 0},
    {gettext_noop("Read\t\tRead data from memory device."), Icon(AppIcon::ReadData), Target::Frame,
     CMainFrame::ID_READ},
    {gettext_noop("Clear\t\tClear EEPROM."), Icon(AppIcon::ClearData), Target::Frame, CMainFrame::ID_CLEAR},
    {gettext_noop("Write\t\tWrite data to memory device."), Icon(AppIcon::WriteData), Target::Client,
     CHexfileWindow::ID_WRITE_DATA},
    {gettext_noop("Verify\t\tVerify data with memory device data."), Icon(AppIcon::VerifyData), Target::Client,
     CHexfileWindow::ID_VERIFY_DATA},
    {gettext_noop("Optimize\t\tOptimize hexfile"), Icon(AppIcon::Optimize), Target::Client,
     CHexfileWindow::ID_OPTIMIZE},
    {gettext_noop("Info\t\tSee properties of hex data."), Icon(AppIcon::Info), Target::Client, CHexfileWindow::ID_INFO},
    {nullptr, NoIcon, Target::Frame, 0},
    {gettext_noop("Digital IO\t\tSee/change digital IO settings."), Icon(AppIcon::DigitalIO), Target::Frame,
     CMainFrame::ID_DIGITALIO},
    {nullptr, NoIcon, Target::Frame, 0},
    {gettext_noop("Device type list\t\tSee/change memory device type definitions."), Icon(AppIcon::DeviceList),
     Target::Frame, CMainFrame::ID_DEVICETYPELIST},
};

// Right to left from the right end, sunken.
const Command kToolBarRight[] = {
    {gettext_noop("About\t\tAbout Ferrowrite."), Icon(AppIcon::About), Target::Frame, CMainFrame::ID_ABOUT},
    {gettext_noop("Help\t\tOnline Help of Ferrowrite."), Icon(AppIcon::Help), Target::Frame, CMainFrame::ID_HELP},
};

// Scoped wait cursor. End may be called early, and the destructor's own call then does nothing, so
// each begin is matched by exactly one end.
class WaitCursor
{
public:
    explicit WaitCursor(FXApp* app) : m_pApp(app) { m_pApp->beginWaitCursor(); }
    ~WaitCursor() { End(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

    void End()
    {
        // A null pointer marks a cursor that has already ended.
        if (m_pApp != nullptr)
            m_pApp->endWaitCursor();
        m_pApp = nullptr;
    }

private:
    FXApp* m_pApp;
};

// Writes the text, the optional detail and the source location as one trace line at the given
// level.
void TraceLoad(int level, const char* text, const FXString& detail = FXString::null)
{
    TraceIf(GetGlobalTrace(), level, [&](std::ostream& line) { line << text << detail.text() << ORV_TRACE_LOCATION; });
}

// A pipe or a device could block the window for good or never end: the window
// opens files only. A name that is not there fails in the load as usual.
bool IsPipeOrDevice(const FXString& fileName)
{
    // stat follows symbolic links, so a link to a device counts as a device. If stat fails, for
    // example on a missing name, the result is false and the load reports the error. Directories
    // also give false and are left to fail in the load. Example: a character device node is
    // neither regular nor a directory, so it gives true.
    struct stat status = {};
    return ::stat(fileName.text(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

// The translated text with its placeholder filled; the translation is never a format.
FXString WithName(const char* translated, const FXString& fileName)
{
    FXString text(translated);
    // Only the first "%s" is replaced. A translation without one comes back unchanged.
    const FXint at = text.find("%s");
    // The name is inserted as plain text, so a '%' in it is never read as a format. Example: "File
    // <%s> could not…" with "a.hex" becomes "File <a.hex> could not…".
    if (at >= 0)
        text.replace(at, 2, fileName);
    return text;
}

} // namespace

// The frame is 800 by 600. The recent list sends ID_RECENTFILE to this frame with the chosen file
// name. The child icon and the font are shared by all hexfile windows.
CMainFrame::CMainFrame(CSpiApp* app)
    : FXMainWindow(app, kTitle, app->GetIcon(AppIcon::Window), app->GetIcon(AppIcon::SmallWindow), DECOR_ALL, 0, 0, 800,
                   600),
      m_oRecentFiles(app, "Recent Files", this, ID_RECENTFILE),
      m_poChildIcon(std::make_unique<FXGIFIcon>(app, g_gifReadData, FXRGB(192, 192, 192))),
      m_poFont(std::make_unique<FXFont>(app, "courier", 10, FXFont::Bold, FXFont::Straight, FONTENCODING_DEFAULT,
                                        FXFont::NonExpanded))
{
    new FXStatusBar(this, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X | STATUSBAR_WITH_DRAGCORNER);
    m_pMenuBar = new FXMenuBar(this, LAYOUT_SIDE_TOP | LAYOUT_FILL_X);
    // Kept so OnCloseToolBar can dock the toolbar back here.
    m_pTopDock = new FXDockSite(this, LAYOUT_SIDE_TOP | LAYOUT_FILL_X);
    // Dock sites on the other three sides let the toolbar be docked on any side.
    new FXDockSite(this, LAYOUT_SIDE_BOTTOM | LAYOUT_FILL_X);
    new FXDockSite(this, LAYOUT_SIDE_LEFT | LAYOUT_FILL_Y);
    new FXDockSite(this, LAYOUT_SIDE_RIGHT | LAYOUT_FILL_Y);
    // The floating window the toolbar moves into when it is undocked. Closing it sends SEL_CLOSE
    // with ID_TOOLBAR_SHELL to this frame.
    m_poToolBarShell = std::make_unique<FXToolBarShell>(this, FRAME_RAISED);
    m_poToolBarShell->setTarget(this);
    m_poToolBarShell->setSelector(ID_TOOLBAR_SHELL);
    m_pToolBar = new FXToolBar(this, m_poToolBarShell.get(), LAYOUT_SIDE_TOP | LAYOUT_FILL_X | FRAME_RAISED);
    new FXToolBarGrip(m_pToolBar, m_pToolBar, FXToolBar::ID_TOOLBARGRIP, TOOLBARGRIP_DOUBLE);
    m_pMDIClient = new FXMDIClient(this, LAYOUT_FILL_X | LAYOUT_FILL_Y);

    // One window menu, shared with every hexfile child, which receives it in OpenWindow.
    m_poMDIMenu = std::make_unique<FXMDIMenu>(this, m_pMDIClient);
    size_t entry = 0;
    // Stops at the end of the menu or after six commands. Non-command children such as separators
    // do not use up a text.
    for (FXWindow* child = m_poMDIMenu->getFirst(); child && entry < std::size(kChildMenuTexts);
         child = child->getNext())
    {
        if (auto* command = dynamic_cast<FXMenuCommand*>(child))
        {
            command->setText(gettext(kChildMenuTexts[entry].caption));
            command->setHelpText(gettext(kChildMenuTexts[entry].help));
            ++entry;
        }
    }
    // Menu-bar buttons that act on the active child: the window menu on the left; close, restore
    // and minimize on the right.
    FXLabel* const mdiButtons[] = {
        new FXMDIWindowButton(m_pMenuBar, m_poMDIMenu.get(), m_pMDIClient, FXMDIClient::ID_MDI_MENUWINDOW, LAYOUT_LEFT),
        new FXMDIDeleteButton(m_pMenuBar, m_pMDIClient, FXMDIClient::ID_MDI_MENUCLOSE, FRAME_RAISED | LAYOUT_RIGHT),
        new FXMDIRestoreButton(m_pMenuBar, m_pMDIClient, FXMDIClient::ID_MDI_MENURESTORE, FRAME_RAISED | LAYOUT_RIGHT),
        new FXMDIMinimizeButton(m_pMenuBar, m_pMDIClient, FXMDIClient::ID_MDI_MENUMINIMIZE,
                                FRAME_RAISED | LAYOUT_RIGHT)};
    // The toolkit gives these buttons English tips and status texts of its own.
    for (FXLabel* button : mdiButtons)
    {
        button->setTipText(TranslateToolkitText(app, button->getTipText()));
        button->setHelpText(TranslateToolkitText(app, button->getHelpText()));
    }

    // Built after the MDI client and the recent list exist, because entries point at both.
    BuildMenus();
    BuildToolBar();
    // Signals reach the frame as ID_TERMINATE, handled like any command.
    m_poSignals = std::make_unique<CTerminationSignals>(app, this, FXSEL(SEL_COMMAND, ID_TERMINATE));
}

CMainFrame::~CMainFrame() = default;

long CMainFrame::OnCmdTerminate(FXObject*, FXSelector, void*)
{
    // Quitting ends every modal loop; the progress dialog then waits for its worker to
    // wind down before it goes.
    if (auto* progress = dynamic_cast<CProgressDialogEx*>(getApp()->getModalWindow());
        progress && progress->IsRunning())
        progress->handle(this, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
    // Returning 1 marks the message as handled.
    App()->Terminate();
    return 1;
}

CSpiApp* CMainFrame::App() const
{
    return &CSpiApp::Of(this);
}

void CMainFrame::BuildMenus()
{
    // Indexed by Target, in the enum's order.
    FXObject* targets[] = {this, m_pMDIClient, &m_oRecentFiles, getApp()};
    // One pane per Menu value, owned by this frame.
    for (auto& pane : m_aoMenuPanes)
        pane = std::make_unique<FXMenuPane>(this);
    auto add = [&](Menu menu, const auto& commands)
    {
        for (const Command& command : commands)
        {
            // NoIcon gives an entry without an icon. Any other value is cast back to AppIcon.
            FXIcon* icon = command.icon == NoIcon ? nullptr : App()->GetIcon(static_cast<AppIcon>(command.icon));
            // MENU_AUTOGRAY only for Client entries, so they gray out while the MDI client has no
            // child to answer them.
            auto* entry = new FXMenuCommand(m_aoMenuPanes[menu].get(), gettext(command.text), icon,
                                            targets[static_cast<int>(command.target)], command.selector,
                                            command.target == Target::Client ? MENU_AUTOGRAY : 0);
            // The key is bound from the text's "Ctl-O"; only its label is the toolkit's translation.
            entry->setAccelText(TranslateToolkitText(getApp(), entry->getAccelText()));
        }
    };
    // A separator that shows only while its target answers its selector.
    auto separator = [&](Menu menu, FXObject* target, FXSelector selector)
    {
        auto* line = new FXMenuSeparator(m_aoMenuPanes[menu].get());
        line->setTarget(target);
        line->setSelector(selector);
    };

    add(MENU_FILE, kFileHead);
    // Shown only while the recent list has files, so an empty list leaves no double separator.
    separator(MENU_FILE, &m_oRecentFiles, FXRecentFiles::ID_ANYFILES);
    // Captions start empty. Each entry i sends ID_FILE_1 + i, for i from 0 to 9.
    for (int i = 0; i < kRecentEntries; ++i)
        new FXMenuCommand(m_aoMenuPanes[MENU_FILE].get(), FXString::null, nullptr, &m_oRecentFiles,
                          FXRecentFiles::ID_FILE_1 + i);
    add(MENU_FILE, kFileTail);
    separator(MENU_FILE, &m_oRecentFiles, FXRecentFiles::ID_ANYFILES);
    add(MENU_FILE, kQuit);

    add(MENU_HEXDATA, kHexDataMenu);
    add(MENU_EXTRAS, kExtrasMenu);

    add(MENU_WINDOW, kWindowHead);
    // Shown only while the MDI client has any child.
    separator(MENU_WINDOW, m_pMDIClient, FXMDIClient::ID_MDI_ANY);
    // Four entries, ID_MDI_1 to ID_MDI_4, for the first open child windows.
    for (int i = 0; i < 4; ++i)
        new FXMenuCommand(m_aoMenuPanes[MENU_WINDOW].get(), FXString::null, nullptr, m_pMDIClient,
                          FXMDIClient::ID_MDI_1 + i);
    add(MENU_WINDOW, kWindowTail);

    add(MENU_HELP, kHelpMenu);

    // The order must follow the Menu enum, because the loop indexes panes and titles by the same
    // number.
    const char* const titles[] = {gettext_noop("&File"), gettext_noop("&Hex data"), gettext_noop("E&xtras"),
                                  gettext_noop("&Window"), gettext_noop("&Help")};
    for (int menu = 0; menu < MENU_COUNT; ++menu)
        new FXMenuTitle(m_pMenuBar, gettext(titles[menu]), nullptr, m_aoMenuPanes[menu].get(),
                        menu == MENU_HELP ? LAYOUT_RIGHT : 0);
}

void CMainFrame::BuildToolBar()
{
    // Same Target-indexed targets as in BuildMenus.
    FXObject* targets[] = {this, m_pMDIClient, &m_oRecentFiles, getApp()};
    auto add = [&](const auto& commands, FXuint frame)
    {
        for (const Command& command : commands)
        {
            // A null text only adds a groove separator. Its other fields are ignored.
            if (command.text == nullptr)
            {
                new FXSeparator(m_pToolBar, SEPARATOR_GROOVE);
                continue;
            }
            FXuint options = BUTTON_TOOLBAR | ICON_ABOVE_TEXT | frame;
            if (command.target == Target::Client)
                options |= BUTTON_AUTOGRAY;
            // The icon is cast without a NoIcon check, so every toolbar entry with a text must
            // carry a real icon.
            new FXButton(m_pToolBar, gettext(command.text), App()->GetIcon(static_cast<AppIcon>(command.icon)),
                         targets[static_cast<int>(command.target)], command.selector, options);
        }
    };
    add(kToolBarLeft, FRAME_RAISED);
    // LAYOUT_RIGHT packs from the right edge, so the first entry, About, ends up rightmost.
    add(kToolBarRight, FRAME_SUNKEN | LAYOUT_RIGHT);
}

void CMainFrame::create()
{
    FXMainWindow::create();
    // The shared font and icon are created with the window, because children made later in
    // OpenWindow only receive them.
    m_poFont->create();
    m_poChildIcon->create();
    // PLACEMENT_SCREEN centres the first showing on the screen.
    show(PLACEMENT_SCREEN);
}

long CMainFrame::OnCmdAbout(FXObject*, FXSelector, void*)
{
    App()->ShowAbout();
    return 1;
}

long CMainFrame::OnCmdHelp(FXObject*, FXSelector, void*)
{
    App()->ShowHelp();
    return 1;
}

long CMainFrame::OnCmdOpen(FXObject*, FXSelector, void*)
{
    CFixedFileDialog dialog(this, gettext("Open/load hex data file"));
    dialog.setSelectMode(SELECTFILE_EXISTING);
    dialog.setIcon(App()->GetIcon(AppIcon::Window));
    dialog.setMiniIcon(App()->GetIcon(AppIcon::SmallWindow));
    dialog.setPatternList(OpenPatterns().c_str());
    dialog.setMatchMode(FILEMATCH_FILE_NAME | FILEMATCH_NOESCAPE | FILEMATCH_CASEFOLD);
    // Starts on the first pattern in the list.
    dialog.setCurrentPattern(0);
    dialog.setDirectory(App()->GetLastDirectory());
    // On cancel, nothing changes.
    if (!dialog.execute(PLACEMENT_CURSOR))
        return 1;
    // The directory is remembered even if the load then fails.
    App()->SetLastDirectory(dialog.getDirectory());
    // The chosen pattern's index picks the format passed to the load.
    LoadHexfile(dialog.getFilename(), OpenPatternFormat(dialog.getCurrentPattern()));
    return 1;
}

long CMainFrame::OnCmdRecentFile(FXObject*, FXSelector, void* data)
{
    // data is the chosen entry's file name. No format was picked, so formatUndefined is passed.
    LoadHexfile(static_cast<const char*>(data), CHexfile::formatUndefined);
    return 1;
}

long CMainFrame::OnCmdRead(FXObject*, FXSelector, void*)
{
    auto hexfile = std::make_unique<CHexfile>();
    hexfile->SetName(kHexfileTraceName);
    // Modal: returns only after the dialog closes, having filled the image or not.
    CProgrammerWindow(this, hexfile.get(), PROGRAMMER_MODE_READ).execute(PLACEMENT_OWNER);
    // A read that failed or was cancelled hands back an empty image.
    if (hexfile->GetTotalSize() > 0)
    {
        // The read data has no file behind it yet.
        hexfile->SetFileName(nullptr);
        // Marked unsaved, as the data exists only in memory.
        OpenWindow(std::move(hexfile), true);
    }
    return 1;
}

long CMainFrame::OnCmdClear(FXObject*, FXSelector, void*)
{
    // A clear brings back no data, so no image is passed.
    CProgrammerWindow(this, nullptr, PROGRAMMER_MODE_CLEAR).execute(PLACEMENT_OWNER);
    return 1;
}

long CMainFrame::OnCmdDeviceTypeList(FXObject*, FXSelector, void*)
{
    CEEPromWindow(this).execute(PLACEMENT_OWNER);
    return 1;
}

long CMainFrame::OnCmdOptions(FXObject*, FXSelector, void*)
{
    COptionWindow dialog(this);
    // Settings are applied only when the dialog is accepted.
    if (dialog.execute(PLACEMENT_OWNER))
        dialog.Apply();
    return 1;
}

long CMainFrame::OnCmdDigitalIO(FXObject*, FXSelector, void*)
{
    CDigitalWindow(this).execute(PLACEMENT_OWNER);
    return 1;
}

long CMainFrame::OnClose(FXObject*, FXSelector, void*)
{
    // Left to the toolkit, the window would be deleted whatever the quit's answer, and a
    // program that goes on would have no window.
    getApp()->handle(this, FXSEL(SEL_COMMAND, FXApp::ID_QUIT), nullptr);
    // Returning 1 keeps FXMainWindow's own close handling from running.
    return 1;
}

long CMainFrame::OnCloseToolBar(FXObject*, FXSelector, void*)
{
    // Instead of letting the shell close, the toolbar is docked back into the top dock, so it can
    // never be lost.
    m_pToolBar->dock(m_pTopDock, nullptr, true);
    return 1;
}

// Returns true only when a window was opened. It returns false on a pipe or device, on a fatal
// load error, or when the user declines to ignore an error.
bool CMainFrame::LoadHexfile(const FXString& fileName, int format)
{
    // Checked before any load attempt, so the window never blocks on such a name.
    if (IsPipeOrDevice(fileName))
    {
        FXMessageBoxEx::error(
            this, MBOX_OK, gettext("File-Error"),
            WithName(gettext("File <%s> could not be opened: it is a pipe or a device, not a file."), fileName));
        return false;
    }
    auto hexfile = std::make_unique<CHexfile>();
    hexfile->SetName(kHexfileTraceName);
    // The wait cursor lasts through the load and is ended before any message box.
    WaitCursor waitCursor(getApp());
    TraceLoad(TRACE_DEBUG2, "Loading hexfile ", fileName);
    // The name goes to the file system as the toolkit gives it: file names
    // are UTF-8 here, and a conversion could open another file or none.
    const int result = hexfile->Load(fileName.text(), format);
    TraceLoad(TRACE_DEBUG2, "Hexfile loaded.");
    if (result != CHexfile::resultOk)
    {
        waitCursor.End();
        // Only errors the image may keep offer Yes/No. Other errors offer OK only and always
        // abort.
        const bool ignorable = hexfile->MayKeep(result);
        const std::string text = hexfile->GetErrorText() + (ignorable ? gettext("Ignore error? ") : "");
        const FXuint answer =
            FXMessageBoxEx::error(this, ignorable ? MBOX_YES_NO : MBOX_OK, gettext("File-Error"), text.c_str());
        if (!ignorable || answer != MBOX_CLICKED_YES)
            return false;
    }
    // Reached on success or on an ignored error; in the latter case the window shows the data as
    // loaded.
    OpenWindow(std::move(hexfile));
    // A name that the registry file cannot keep under the recent list's longest key would
    // break the file for every later start.
    if (FitsRegistryLine("FILE10", fileName.text()))
        m_oRecentFiles.appendFile(fileName);
    return true;
}

bool CMainFrame::MayQuit()
{
    std::vector<CHexfileWindow*> windows;
    // Children other than hexfile windows are skipped.
    for (FXWindow* child = m_pMDIClient->getFirst(); child != nullptr; child = child->getNext())
        if (auto* window = dynamic_cast<CHexfileWindow*>(child))
            windows.push_back(window);
    // Asks in the MDI client's order and stops at the first refusal. With no hexfile windows, the
    // result is true.
    return std::all_of(windows.begin(), windows.end(), [](CHexfileWindow* window) { return window->MayClose(); });
}

void CMainFrame::OpenWindow(std::unique_ptr<CHexfile> hexfile, bool unsaved)
{
    // The window takes over ownership of the image.
    auto* window = new CHexfileWindow(hexfile.release(), m_pMDIClient, m_poChildIcon.get(), m_poMDIMenu.get());
    if (unsaved)
        window->MarkUnsaved();
    TraceLoad(TRACE_DEBUG3, "Window for hexfile is created successfully.");
    window->setFont(m_poFont.get());
    // The frame already exists, so a child added later must be created explicitly before it can
    // show.
    window->create();
    // The new window becomes the active child, and its activation is notified, so Client entries
    // turn active.
    m_pMDIClient->setActiveChild(window, true);
}
