#include "CProgrammerWindow.h"

#include "CEEPromType.h"
#include "CHexProgrammer.h"
#include "CHexfile.h"
#include "CProgrammerInfo.h"
#include "CProgressDialogEx.h"
#include "CSpiApp.h"
#include "OrvGettext.h"
#include "ProgrammerJob.h"
#include "FXMessageBoxEx.h"

#include <libintl.h>

#include <algorithm>
#include <memory>

using namespace FX;

FXDEFMAP(CProgrammerWindow)
CProgrammerWindowMap[] = {
    FXMAPFUNC(SEL_COMMAND, CProgrammerWindow::ID_READ, CProgrammerWindow::OnCmdRead),
    FXMAPFUNC(SEL_COMMAND, CProgrammerWindow::ID_WRITE, CProgrammerWindow::OnCmdWrite),
    FXMAPFUNC(SEL_COMMAND, CProgrammerWindow::ID_CLEAR, CProgrammerWindow::OnCmdClear),
    FXMAPFUNC(SEL_COMMAND, CProgrammerWindow::ID_VERIFY, CProgrammerWindow::OnCmdVerify),
};

FXIMPLEMENT(CProgrammerWindow, FXDialogBox, CProgrammerWindowMap, ARRAYNUMBER(CProgrammerWindowMap))

namespace
{
struct ModeLook
{
    const char* title;
    const char* action;
    FXSelector id;
};

// By mode: 0 read, 1 write, 2 clear, 3 verify. "EEPPROM" is the program's own text, not a typo.
const ModeLook kModes[] = {
    {gettext_noop("Read data from EEPROM"), gettext_noop("&Read data from EEPROM"), CProgrammerWindow::ID_READ},
    {gettext_noop("Write data to EEPROM"), gettext_noop("&Write data to EEPPROM"), CProgrammerWindow::ID_WRITE},
    {gettext_noop("Clear EEPROM"), gettext_noop("&Clear EEPROM"), CProgrammerWindow::ID_CLEAR},
    {gettext_noop("Verify data"), gettext_noop("&Verify Data"), CProgrammerWindow::ID_VERIFY},
};

const ModeLook& Look(ProgrammerMode mode)
{
    return kModes[mode >= 0 && mode < static_cast<int>(std::size(kModes)) ? mode : PROGRAMMER_MODE_WRITE];
}
} // namespace

CProgrammerWindow::CProgrammerWindow(FXWindow* owner, CHexfile* hexfile, ProgrammerMode mode)
    : FXDialogBox(owner, gettext(Look(mode).title), DECOR_TITLE | DECOR_BORDER), m_pApp(&CSpiApp::Of(owner)),
      m_pHexfile(hexfile), m_eMode(mode)
{
    FXVerticalFrame* frame = new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, DEFAULT_SPACING,
                                                 DEFAULT_SPACING, DEFAULT_SPACING, DEFAULT_SPACING, 10, 10);
    m_pProgrammerInfo = new CProgrammerInfo(frame, mode);
    if (mode == PROGRAMMER_MODE_WRITE && hexfile)
        m_pProgrammerInfo->ShowFileName(hexfile->GetFileName().c_str());
    new FXHorizontalSeparator(frame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* buttons =
        new FXHorizontalFrame(frame, LAYOUT_RIGHT | PACK_UNIFORM_WIDTH, 0, 0, 0, 0, 0, 0, 0, 0);
    const FXuint buttonStyle = FRAME_RAISED | FRAME_THICK | LAYOUT_CENTER_Y | ICON_BEFORE_TEXT;
    FXIcon* icon = mode == PROGRAMMER_MODE_WRITE ? m_pApp->GetWriteIcon() : nullptr;
    m_pActionButton = new FXButton(buttons, gettext(Look(mode).action), icon, this, Look(mode).id,
                                   buttonStyle | BUTTON_INITIAL | BUTTON_DEFAULT, 0, 0, 0, 0, 20, 20);
    new FXButton(buttons, gettext("&Close"), nullptr, this, ID_CANCEL, buttonStyle | BUTTON_DEFAULT, 0, 0, 0, 0, 20,
                 20);
}

CProgrammerWindow::~CProgrammerWindow() = default;

void CProgrammerWindow::ShowInputError(const std::string& text)
{
    FXMessageBoxEx::error(this, MBOX_OK, gettext("Input error"), text.c_str());
}

const CEEPromType* CProgrammerWindow::SelectedDevice()
{
    const CEEPromType* type = m_pProgrammerInfo->GetSelectedDevice();
    if (!type)
        ShowInputError(gettext("The memory type is not in the catalogue: ") + m_pProgrammerInfo->GetDeviceName());
    return type;
}

bool CProgrammerWindow::ImageFits(const CEEPromType& type)
{
    const int64_t limit = static_cast<int64_t>(CHexProgrammer::LargestMemoryBytes(type));
    const auto& blocks = m_pHexfile->GetBlocks();
    const bool fits =
        std::all_of(blocks.begin(), blocks.end(),
                    [limit](const auto& block)
                    { return block->GetLength() == 0 || (block->GetStart() >= 0 && block->GetEnd() < limit); });
    if (!fits)
        ShowInputError(m_eMode == PROGRAMMER_MODE_VERIFY
                           ? gettext("The image holds data beyond the end of the memory; nothing was verified.")
                           : gettext("The image holds data beyond the end of the memory; nothing was written."));
    return fits;
}

int CProgrammerWindow::RunOperation(ProgrammerMode mode, CHexfile* image, const CEEPromType& type)
{
    const ProgrammerJob job = m_pProgrammerInfo->GetJob();
    auto progress = std::make_unique<CProgressDialogEx>(this, mode);
    progress->setIcon(m_pApp->GetIcon(AppIcon::SmallWindow));
    ConfigureProgrammer(*progress->CreateProgrammer(image), mode, job, type);
    m_pProgrammerInfo->StoreSettings();
    progress->execute(PLACEMENT_OWNER);
    const int result = progress->GetResult();
    // Waits for the worker: only then is the image ours again.
    progress.reset();
    return result;
}

long CProgrammerWindow::OnCmdRead(FXObject*, FXSelector, void*)
{
    if (!m_pProgrammerInfo->CheckInput())
        return 1;
    const CEEPromType* type = SelectedDevice();
    if (!type || !m_pHexfile)
        return 1;
    const ProgrammerJob job = m_pProgrammerInfo->GetJob();
    const unsigned start = job.readStart;
    const unsigned end = job.readEnd;
    bool valid = true;
    if (start > end)
    {
        ShowInputError(gettext("Startaddress > Endaddress."));
        valid = false;
    }
    if (end >= type->GetSize())
    {
        ShowInputError(gettext("Endaddress >= EEProm size."));
        valid = false;
    }
    if (!valid)
        return 1;
    m_pHexfile->Clear();
    // The whole memory is sized by the engine once the part has told its page mode: a
    // DataFlash in its standard page mode holds more than its type's size. A type the
    // engine refuses gets no block: its refusal comes before anything is allocated.
    if (!job.ReadsWholeMemory(*type) && CHexProgrammer::AcceptsType(*type))
        m_pHexfile->AddBlock(start, nullptr, end - start + 1);
    // A read that failed, was cancelled or never started hands back no image at all,
    // never the zero-filled block.
    if (RunOperation(PROGRAMMER_MODE_READ, m_pHexfile, *type) != 0)
        m_pHexfile->Clear();
    return 1;
}

long CProgrammerWindow::WriteOrVerify(ProgrammerMode mode)
{
    if (!m_pProgrammerInfo->CheckInput())
        return 1;
    const CEEPromType* type = SelectedDevice();
    if (!type || !m_pHexfile || !ImageFits(*type))
        return 1;
    RunOperation(mode, m_pHexfile, *type);
    return 1;
}

long CProgrammerWindow::OnCmdWrite(FXObject*, FXSelector, void*)
{
    return WriteOrVerify(PROGRAMMER_MODE_WRITE);
}

long CProgrammerWindow::OnCmdVerify(FXObject*, FXSelector, void*)
{
    return WriteOrVerify(PROGRAMMER_MODE_VERIFY);
}

long CProgrammerWindow::OnCmdClear(FXObject*, FXSelector, void*)
{
    if (!m_pProgrammerInfo->CheckInput())
        return 1;
    const CEEPromType* type = SelectedDevice();
    // No image: the engine fills the whole memory with the fill value ("write value") or
    // 0xFF (a full erase without chip erase), sized once the part has told its page mode and
    // only for a type it accepts.
    if (type)
        RunOperation(PROGRAMMER_MODE_CLEAR, nullptr, *type);
    return 1;
}
