/*
 * Builds the settings panel for one programmer job on the gateway: network address, memory type
 * with its read-only properties, the fields of one mode (read range, or erase type and fill value)
 * and the SPI rate, signal level, support voltage and clock mode. Members are loaded from CSpiApp
 * first, then the widgets are built on them. Lists carry decimal keys that the command handlers
 * copy back into the members, and number fields edit private texts through data targets. Choosing
 * a memory type refills every dependent list. CheckInput validates the address and the enabled
 * number fields; GetJob gathers the members into a ProgrammerJob that StoreSettings hands to the
 * application.
 */
#include "CProgrammerInfo.h"

#include "CCharsetConverter.h"
#include "CEEPromTypes.h"
#include "CHexProgrammer.h"
#include "CNexbridClientSPI.h"
#include "CNexbridInfoBox.h"
#include "CSpiApp.h"
#include "FXListBoxEx.h"
#include "FXTextFieldWB.h"
#include "IProgressDialog.h"
#include "OrvGettext.h"
#include "FXMessageBoxEx.h"
#include "OrvSockets.h"
#include "OrvStrings.h"

#include <libintl.h>

#include <algorithm>
#include <cstdlib>

using namespace FX;

FXDEFMAP(CProgrammerInfo)
CProgrammerInfoMap[] = {
    FXMAPFUNC(SEL_COMMAND, CProgrammerInfo::ID_DEVICE, CProgrammerInfo::OnCmdDevice),
    FXMAPFUNC(SEL_COMMAND, CProgrammerInfo::ID_DEVICE_INFO, CProgrammerInfo::OnCmdDeviceInfo),
    FXMAPFUNC(SEL_COMMAND, CProgrammerInfo::ID_ERASE_TYPE, CProgrammerInfo::OnCmdEraseType),
    FXMAPFUNC(SEL_COMMAND, CProgrammerInfo::ID_SIGNAL_LEVEL, CProgrammerInfo::OnCmdSignalLevel),
    FXMAPFUNC(SEL_COMMAND, CProgrammerInfo::ID_CLOCK_MODE, CProgrammerInfo::OnCmdClockMode),
    FXMAPFUNC(SEL_COMMAND, CProgrammerInfo::ID_CHECK_BAUDRATE, CProgrammerInfo::OnCmdCheckBaudrate),
    FXMAPFUNC(SEL_CHANGED, CProgrammerInfo::ID_NUMBER, CProgrammerInfo::OnNumberChanged),
    FXMAPFUNC(SEL_COMMAND, CProgrammerInfo::ID_NUMBER, CProgrammerInfo::OnNumberChanged),
};

FXIMPLEMENT(CProgrammerInfo, FXPacker, CProgrammerInfoMap, ARRAYNUMBER(CProgrammerInfoMap))

namespace
{
constexpr int kLabelWidth = 100;
constexpr int kLevelListWidth = 184;
constexpr int kVoltageListWidth = 104;

// List keys are decimal numbers written with FXStringVal; strtol turns a key that is no number
// into 0.
FXint KeyValue(const FXString& key)
{
    return static_cast<FXint>(std::strtol(key.text(), nullptr, 10));
}

FXLabel* AddLabel(FXComposite* parent, const char* text)
{
    return new FXLabel(parent, gettext(text), nullptr, JUSTIFY_LEFT | LAYOUT_CENTER_Y);
}

// Read-only and disabled: it only shows values that the code sets.
FXTextField* AddDisplayField(FXComposite* parent, int columns)
{
    FXTextField* field = new FXTextField(parent, columns, nullptr, 0, TEXTFIELD_READONLY | FRAME_SUNKEN | FRAME_THICK);
    field->disable();
    return field;
}

// At least minimumWidth wide, wider where an item needs it.
FXListBoxEx* AddKeyedList(FXComposite* parent, FXObject* target, FXSelector selector, int minimumWidth)
{
    auto* list = new FXListBoxEx(parent, target, selector, FRAME_SUNKEN | FRAME_THICK | LISTBOX_NORMAL);
    list->setMinimumWidth(minimumWidth);
    return list;
}

} // namespace

CProgrammerInfo::CProgrammerInfo(FXComposite* parent, ProgrammerMode mode)
    : FXPacker(parent, LAYOUT_FILL_X | LAYOUT_FILL_Y), m_pApp(&CSpiApp::Of(parent)), m_eMode(mode),
      m_oIpAddressTarget(m_sIpAddress), m_oVoltageTarget(m_nVoltage)
{
    // The members are set first, because the data targets, SelectKey and the number fields read
    // them while the widgets are built.
    m_sIpAddress = m_pApp->GetIpAddress().c_str();
    m_nPort = m_pApp->GetPort();
    m_sDeviceName = m_pApp->GetDeviceName();
    m_nSignalLevel = m_pApp->GetSignalLevel();
    m_nVoltage = m_pApp->GetVoltage();
    m_nClockMode = m_pApp->GetClockMode();
    m_nBaudrate = static_cast<FXuint>(m_pApp->GetBaudrate());
    m_nEraseType = m_pApp->GetEraseType();

    m_pFrame = new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y);

    // Each group is a five-column matrix filled row by row, so the spacers hold the columns: in
    // the memory group, a label, list, spacer, label and field make one row.
    FXMatrix* network = AddGroup(m_pFrame, "network settings");
    m_oHeadLabels.push_back(AddLabel(network, "network address:"));
    // The address field edits m_sIpAddress through its data target, with no handler of its own.
    m_pIpAddressField = new FXTextField(network, 16, &m_oIpAddressTarget, FXDataTarget::ID_VALUE, TEXTFIELD_NORMAL);
    AddSpacer(network);
    m_pDeviceInfoButton = new FXButton(network, gettext("&Nexbrid Info"), nullptr, this, ID_DEVICE_INFO);
    AddSpacer(network);
    AddSpacer(network);

    FXMatrix* memory = AddGroup(m_pFrame, "EEPROM settings");
    m_oHeadLabels.push_back(AddLabel(memory, "EEPROM:"));
    m_pDeviceList = new FXListBox(memory, this, ID_DEVICE);
    m_pDeviceList->setNumVisible(10);
    AddSpacer(memory);
    AddLabel(memory, "size of EEPROM:");
    m_pSizeField = AddDisplayField(memory, 16);
    AddLabel(memory, "size of page:");
    m_pPageSizeField = AddDisplayField(memory, 20);
    AddSpacer(memory);
    AddLabel(memory, "address bytes:");
    m_pAddressBytesField = AddDisplayField(memory, 16);
    // Runs before the mode's fields exist, so SetNumber only sets m_nReadEnd, and the read-end
    // field is built showing the chosen type's last address, such as 0xFF for a 256-byte type.
    FillDeviceList();

    switch (m_eMode)
    {
    case PROGRAMMER_MODE_READ:
        AddLabel(memory, "Read start");
        // The rule is marked with gettext_noop and is translated only when Refuse shows it.
        AddNumberField(memory, 8, m_nReadStart, 16, gettext_noop("Read start must be a number from 0x0 to 0xFFFFFFFF."),
                       0, 0xFFFFFFFF);
        AddSpacer(memory);
        AddLabel(memory, "Read end");
        AddNumberField(memory, 8, m_nReadEnd, 16, gettext_noop("Read end must be a number from 0x0 to 0xFFFFFFFF."), 0,
                       0xFFFFFFFF);
        break;
    case PROGRAMMER_MODE_WRITE:
        AddLabel(memory, "erase type:");
        m_pEraseTypeList = AddKeyedList(memory, this, ID_ERASE_TYPE, 0);
        AddSpacer(memory);
        AddSpacer(memory);
        AddSpacer(memory);
        // In write mode no fill field exists, so EnableFillValue does nothing here.
        FillEraseTypeList();
        break;
    case PROGRAMMER_MODE_CLEAR:
        AddLabel(memory, "erase type:");
        m_pEraseTypeList = AddKeyedList(memory, this, ID_ERASE_TYPE, 0);
        AddSpacer(memory);
        m_pFillValueLabel = AddLabel(memory, "Value:");
        // Its low byte fills the memory.
        m_pFillValueField =
            AddNumberField(memory, 4, m_nFillValue, 16,
                           gettext_noop("The fill value must be a number from 0x0 to 0xFFFFFFFF."), 0, 0xFFFFFFFF);
        // Called after the fill value field is built, so that the erase type can enable or disable
        // it.
        FillEraseTypeList();
        break;
    default:
        break;
    }

    FXMatrix* spi = AddGroup(m_pFrame, "SPI settings");
    m_oHeadLabels.push_back(AddLabel(spi, "baud rate:"));
    // A frame without padding puts the field and the button into one matrix cell.
    FXHorizontalFrame* baudrate = new FXHorizontalFrame(spi, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // The setting is a signed 32-bit number; 0 clocks nothing.
    m_pBaudrateField =
        AddNumberField(baudrate, 10, m_nBaudrate, 10,
                       gettext_noop("The baud rate must be a whole number from 1 to 2147483647."), 1, 2147483647);
    m_pCheckBaudrateButton = new FXButton(baudrate, gettext("&Check baudrate"), nullptr, this, ID_CHECK_BAUDRATE);
    AddLabel(spi, "Effective baudrate");
    m_pEffectiveBaudrateField = AddDisplayField(spi, 10);
    m_pEffectiveBaudrateField->setText(gettext("not checked"));
    AddSpacer(spi);
    AddLabel(spi, "voltage level:");
    m_pSignalLevelList = AddKeyedList(spi, this, ID_SIGNAL_LEVEL, kLevelListWidth);
    AddLabel(spi, "support voltage:");
    // The voltage list has no handler: m_oVoltageTarget keeps m_nVoltage in step with it.
    m_pVoltageList = AddKeyedList(spi, &m_oVoltageTarget, FXDataTarget::ID_VALUE, kVoltageListWidth);
    AddSpacer(spi);
    AddLabel(spi, "clock mode:");
    m_pClockModeList = AddKeyedList(spi, this, ID_CLOCK_MODE, kLevelListWidth);

    FillSignalLevelList();
    // The keys 0 and 1 equal the item positions, which OnCmdSignalLevel relies on when it selects
    // a forced voltage by index.
    m_pVoltageList->appendItem(gettext("+3.3V"), "0");
    m_pVoltageList->appendItem(gettext("+2.5V"), "1");
    m_pVoltageList->setNumVisible(2);
    SelectKey(m_pVoltageList, m_nVoltage);
    FillClockModeList();

    // Batch mode keeps the settings from being edited, and CheckInput skips the disabled baud rate
    // field. The level handler below runs after this, so it leaves the voltage list disabled.
    if (m_pApp->IsBatchMode())
    {
        m_pIpAddressField->disable();
        m_pBaudrateField->disable();
        m_pSignalLevelList->disable();
        m_pVoltageList->disable();
        m_pClockModeList->disable();
        m_pDeviceList->disable();
    }
    // The support voltage takes its state from the level.
    handle(this, FXSEL(SEL_COMMAND, ID_SIGNAL_LEVEL), nullptr);
}

CProgrammerInfo::~CProgrammerInfo() = default;

void CProgrammerInfo::create()
{
    FXPacker::create();
    // The groups' first columns line up at 100 pixels, or at the widest translated label.
    FXint width = kLabelWidth;
    for (FXLabel* label : m_oHeadLabels)
        width = std::max(width, label->getDefaultWidth());
    for (FXLabel* label : m_oHeadLabels)
    {
        // LAYOUT_FIX_WIDTH makes the matrix keep the width set here instead of each label's own
        // default width.
        label->setLayoutHints(label->getLayoutHints() | LAYOUT_FIX_WIDTH);
        label->setWidth(width);
    }
}

FXMatrix* CProgrammerInfo::AddGroup(FXComposite* frame, const char* heading)
{
    new FXLabel(frame, gettext(heading));
    new FXHorizontalSeparator(frame, SEPARATOR_LINE | LAYOUT_FILL_X);
    return new FXMatrix(frame, 5, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
}

void CProgrammerInfo::AddSpacer(FXComposite* grid)
{
    // LAYOUT_FILL_COLUMN lets the empty cell's column take extra width.
    new FXFrame(grid, FRAME_NONE | LAYOUT_FILL_X | LAYOUT_FILL_COLUMN);
}

FXTextFieldWB* CProgrammerInfo::AddNumberField(FXComposite* parent, FXint columns, FXuint& value, FXint base,
                                               const char* rule, FXuint lowest, FXuint highest)
{
    // Each NumberField is held by pointer because its data target refers to its text, whose
    // address must not change when m_oNumberFields grows.
    auto number = std::make_unique<NumberField>();
    number->text = FXTextFieldWB::formatUnsigned(value, base);
    number->value = &value;
    number->base = base;
    number->rule = rule;
    number->lowest = lowest;
    number->highest = highest;
    // The target writes the field's text into number->text and sends ID_NUMBER to this panel on
    // each change.
    number->target = std::make_unique<FXDataTarget>(number->text, this, ID_NUMBER);
    number->field = new FXTextFieldWB(parent, columns, number->target.get(), FXDataTarget::ID_VALUE,
                                      TEXTFIELD_INTEGER | TEXTFIELD_NORMAL);
    number->field->setBase(base);
    m_oNumberFields.push_back(std::move(number));
    return m_oNumberFields.back()->field;
}

bool CProgrammerInfo::NumberField::Parse(FXuint& number) const
{
    // For example, with base 16 the text "1F" gives 31, which is taken only if it lies between
    // lowest and highest.
    return FXTextFieldWB::parseUnsigned(text, base, number) && number >= lowest && number <= highest;
}

// Sets a value from code and rewrites the text of each field bound to it by address, so that the
// field shows the new number; a value with no field is only set.
void CProgrammerInfo::SetNumber(FXuint& value, FXuint number)
{
    value = number;
    for (const auto& field : m_oNumberFields)
        if (field->value == &value)
            field->text = FXTextFieldWB::formatUnsigned(number, field->base);
}

// Runs on every edit. A text that is no number in range leaves the value at its last good number,
// and CheckInput then refuses that field.
long CProgrammerInfo::OnNumberChanged(FXObject* sender, FXSelector, void*)
{
    for (const auto& field : m_oNumberFields)
    {
        FXuint number = 0;
        if (field->target.get() == sender && field->Parse(number))
            *field->value = number;
    }
    return 1;
}

// Always returns false, so a check can end with return Refuse(...).
bool CProgrammerInfo::Refuse(FXTextField* field, const std::string& text)
{
    FXMessageBoxEx::error(this, MBOX_OK, gettext("Input error"), text.c_str());
    field->setFocus();
    field->selectAll();
    return false;
}

bool CProgrammerInfo::CheckAddress()
{
    // Refuse runs only when the address check fails.
    return OrvSockets::IsPossibleHostAddress(m_sIpAddress.text()) ||
           Refuse(m_pIpAddressField, CSpiApp::InvalidAddressText());
}

bool CProgrammerInfo::CheckInput()
{
    if (!CheckAddress())
        return false;
    // A value keeps the last text that was a number in its range: a text that is none
    // must not leave an older value to be used.
    for (const auto& field : m_oNumberFields)
    {
        FXuint number = 0;
        // Disabled fields keep their values: the fill value outside the write-value erase type,
        // and the baud rate in batch mode.
        if (!field->field->isEnabled())
            continue;
        if (!field->Parse(number))
            return Refuse(field->field, gettext(field->rule));
        *field->value = number;
    }
    return true;
}

const CEEPromType* CProgrammerInfo::GetSelectedDevice() const
{
    // Null when the stored name is not in the catalogue.
    return m_pApp->GetEEPromTypes().Find(m_sDeviceName);
}

const CEEPromType& CProgrammerInfo::FallbackDevice()
{
    // Used when the name is not in the catalogue: its 16 bytes make the read end 0xF.
    static const CEEPromType fallback{.name = "unknown", .size = 16, .sectorSize = -1, .blockSize = -1, .pageSize = 1};
    return fallback;
}

const CEEPromType& CProgrammerInfo::ShownDevice() const
{
    const CEEPromType* type = GetSelectedDevice();
    return type != nullptr ? *type : FallbackDevice();
}

void CProgrammerInfo::FillDeviceList()
{
    m_pDeviceList->clearItems();
    FXint current = -1;
    for (const auto& entry : m_pApp->GetEEPromTypes().GetTypes())
    {
        const FXint index = m_pDeviceList->appendItem(entry.first.c_str());
        if (entry.first == m_sDeviceName)
            current = index;
    }
    // An unknown name shows no type rather than one that would not be used.
    m_pDeviceList->setCurrentItem(current, FALSE);
    ShowDeviceProperties();
}

std::string CProgrammerInfo::AddressBytesText(unsigned addressBytes)
{
    // For example, 3 gives "24 bit/3 bytes", while 0 or more than 4 gives only the bit count, such
    // as "40 bit" for 5.
    static const char* const kBytes[] = {"", "/1 byte", "/2 bytes", "/3 bytes", "/4 bytes"};
    std::string text = std::to_string(8 * addressBytes) + " bit";
    if (addressBytes >= 1 && addressBytes <= 4)
        text += kBytes[addressBytes];
    return text;
}

void CProgrammerInfo::ShowDeviceProperties()
{
    const CEEPromType& type = ShownDevice();
    // Each change of type resets the read end to the type's last address, such as 0xFFFF for 65536
    // bytes.
    SetNumber(m_nReadEnd, static_cast<FXuint>(type.GetSize() - 1));
    m_pPageSizeField->setText(SizeText(type.GetPageSize()).c_str());
    m_pSizeField->setText(SizeText(type.GetSize()).c_str());
    m_pAddressBytesField->setText(AddressBytesText(type.GetAddressBytes()).c_str());
}

// Selects the item whose key is value without sending a command. A missing key selects the first
// item and value is rewritten to match, so clock mode 3 with only mode 0 offered becomes 0; with
// no items the value stays unchanged.
void CProgrammerInfo::SelectKey(FXListBoxEx* list, FXint& value)
{
    list->setNumVisible(list->getNumItems());
    if (list->getNumItems() == 0)
        return;
    const FXint index = list->findKey(FXStringVal(value));
    list->setCurrentItem(index >= 0 ? index : 0, FALSE);
    value = KeyValue(list->getCurrentKey());
}

void CProgrammerInfo::EnableFillValue(bool enable)
{
    // Only the clear mode builds these widgets.
    if (!m_pFillValueLabel || !m_pFillValueField)
        return;
    if (enable)
    {
        m_pFillValueLabel->enable();
        m_pFillValueField->enable();
    }
    else
    {
        m_pFillValueLabel->disable();
        m_pFillValueField->disable();
    }
}

void CProgrammerInfo::FillEraseTypeList()
{
    static const char* const kTypes[] = {gettext_noop("automatic"), gettext_noop("full erase"),
                                         gettext_noop("no erase"), gettext_noop("write value")};
    if (!m_pEraseTypeList)
        return;
    m_pEraseTypeList->clearItems();
    // The item keys are the erase type numbers, which also index kTypes, so OnCmdEraseType reads
    // the number back from the key.
    const std::vector<int> offered = OfferedEraseTypes(ShownDevice(), m_eMode);
    for (const int type : offered)
        m_pEraseTypeList->appendItem(gettext(kTypes[type]), FXStringVal(type));
    // A clear has the one erase type its memory type offers.
    if (m_eMode == PROGRAMMER_MODE_CLEAR)
        m_nEraseType = offered.front();
    // Every erase type but automatic and full erase erases nothing before a write:
    // such a value shows as "no erase" and is kept as it is, never turned into the
    // first item, which would erase.
    if (m_eMode == PROGRAMMER_MODE_CLEAR || m_nEraseType == ERASE_TYPE_AUTOMATIC || m_nEraseType == ERASE_TYPE_FULL)
        SelectKey(m_pEraseTypeList, m_nEraseType);
    else
    {
        FXint shown = ERASE_TYPE_NONE;
        SelectKey(m_pEraseTypeList, shown);
    }
    // The fill value is editable only when the stored type writes a value.
    EnableFillValue(m_nEraseType == ERASE_TYPE_VALUE);
}

void CProgrammerInfo::FillClockModeList()
{
    static const char* const kModes[] = {gettext_noop("0 (CPHA=0 and CPOL=0)"), gettext_noop("1 (CPHA=0 and CPOL=1)"),
                                         gettext_noop("2 (CPHA=1 and CPOL=0)"), gettext_noop("3 (CPHA=1 and CPOL=1)"),
                                         gettext_noop("no SPI modes available")};
    m_pClockModeList->clearItems();
    // Mode numbers index kModes and become the item keys; the last text of kModes is shown for a
    // type without SPI modes.
    for (const int mode : OfferedClockModes(ShownDevice()))
        m_pClockModeList->appendItem(gettext(kModes[mode]), FXStringVal(mode));
    SelectKey(m_pClockModeList, m_nClockMode);
}

void CProgrammerInfo::FillSignalLevelList()
{
    static const char* const kLevels[] = {
        gettext_noop("Output in high impedance mode"), gettext_noop("+5.0V level for signals"),
        gettext_noop("+3.3V level for signals"), gettext_noop("+2.5V level for signals")};
    m_pSignalLevelList->clearItems();
    // Level numbers index kLevels and become the item keys.
    for (const int level : OfferedSignalLevels(ShownDevice()))
        m_pSignalLevelList->appendItem(gettext(kLevels[level]), FXStringVal(level));
    SelectKey(m_pSignalLevelList, m_nSignalLevel);
}

long CProgrammerInfo::OnCmdDevice(FXObject*, FXSelector, void*)
{
    const FXint current = m_pDeviceList->getCurrentItem();
    // With no item chosen the old name stays, and its lists are rebuilt as before.
    if (current >= 0)
        m_sDeviceName = m_pDeviceList->getItemText(current).text();
    // Each refill reads ShownDevice, so the name is set first; through SelectKey, refilling may
    // change the stored erase type, clock mode and level.
    ShowDeviceProperties();
    FillEraseTypeList();
    FillClockModeList();
    FillSignalLevelList();
    // The refilled level list may show another level, which decides the support voltage.
    handle(this, FXSEL(SEL_COMMAND, ID_SIGNAL_LEVEL), nullptr);
    return 1;
}

long CProgrammerInfo::OnCmdEraseType(FXObject*, FXSelector, void*)
{
    m_nEraseType = KeyValue(m_pEraseTypeList->getCurrentKey());
    return 1;
}

long CProgrammerInfo::OnCmdClockMode(FXObject*, FXSelector, void*)
{
    m_nClockMode = KeyValue(m_pClockModeList->getCurrentKey());
    return 1;
}

long CProgrammerInfo::OnCmdSignalLevel(FXObject*, FXSelector, void*)
{
    m_nSignalLevel = KeyValue(m_pSignalLevelList->getCurrentKey());
    // Levels 0 and 1 leave the support voltage to the user, except in batch mode, where the list
    // stays disabled.
    if (m_nSignalLevel == 0 || m_nSignalLevel == 1)
    {
        if (!m_pApp->IsBatchMode())
            m_pVoltageList->enable();
        return 1;
    }
    // Other levels force a voltage; it is selected by position, which equals its key, and the list
    // is disabled.
    const FXint forced = SupportVoltageFor(m_nSignalLevel, m_nVoltage);
    m_pVoltageList->setCurrentItem(forced, TRUE);
    m_nVoltage = forced;
    m_pVoltageList->disable();
    return 1;
}

void CProgrammerInfo::EnableGatewayTools(bool enable)
{
    // Both gateway buttons are switched together.
    for (FXButton* button : {m_pDeviceInfoButton, m_pCheckBaudrateButton})
    {
        if (enable)
            button->enable();
        else
            button->disable();
    }
}

long CProgrammerInfo::OnCmdDeviceInfo(FXObject*, FXSelector, void*)
{
    // A refused address shows an error and nothing is sent.
    if (!CheckAddress())
        return 1;
    // The client lives only for this call and uses the default time-out.
    CNexbridClientSPI client(CNexbridClientSPI::DefaultTimeoutMs);
    CNexbridInfoBox::ShowDeviceInfo(&client, m_sIpAddress.text(), this);
    return 1;
}

long CProgrammerInfo::OnCmdCheckBaudrate(FXObject*, FXSelector, void*)
{
    if (!CheckInput())
        return 1;
    // Until the gateway has told it, no rate is shown: the last one was that of other settings.
    m_pEffectiveBaudrateField->setText(gettext("check failed"));
    CNexbridClientSPI client(CNexbridClientSPI::DefaultTimeoutMs);
    int result = client.ConnectAndOpen(m_sIpAddress.text(), GetPort());
    // A non-zero result while a connection is still made skips the settings, but the code still
    // disconnects and shows the error below.
    if (result != 0 && !client.IsConnected())
    {
        FXMessageBoxEx::error(this, MBOX_OK, gettext("Network error"), CNexbridClient::GetErrorText(result).c_str());
        return 1;
    }
    uint32_t baudrate = 0;
    // SetGlobals and then GetGlobals: the rate read back is the one the gateway uses. Close only
    // follows a successful open, while Disconnect always runs.
    if (result == 0)
    {
        result = client.SetGlobals(m_nBaudrate, GetSignalLevel(), GetVoltage(), GetClockMode());
        if (result == 0)
            result = client.GetGlobals(&baudrate, nullptr, nullptr, nullptr);
        client.Close();
    }
    client.Disconnect();
    if (result == 0)
        m_pEffectiveBaudrateField->setText(FXStringVal(static_cast<FXuint>(baudrate)));
    else
        FXMessageBoxEx::error(this, MBOX_OK, gettext("Error"), CNexbridClient::GetErrorText(result).c_str());
    return 1;
}

void CProgrammerInfo::ShowFileName(const char* name)
{
    // A null name leaves the field as it was.
    if (!name)
        return;
    const std::string shown = CCharsetConverter::Instance().ShownName(name);
    // The file row is made on first use, at the bottom of the frame.
    if (!m_pFileNameField)
    {
        FXLabel* label = new FXLabel(m_pFrame, gettext("Selected File"));
        FXHorizontalSeparator* line = new FXHorizontalSeparator(m_pFrame, SEPARATOR_LINE | LAYOUT_FILL_X);
        m_pFileNameField = AddDisplayField(m_pFrame, 10);
        m_pFileNameField->setLayoutHints(LAYOUT_FILL_X);
        // When the frame is already realized, the new widgets must be created and the layout
        // recalculated here; otherwise the frame's own create makes them.
        if (m_pFrame->id())
        {
            label->create();
            line->create();
            m_pFileNameField->create();
            m_pFrame->recalc();
        }
    }
    m_pFileNameField->setText(shown.c_str());
}

ProgrammerJob CProgrammerInfo::GetJob() const
{
    // The fill value keeps only its low byte, and the step time-out comes from the program
    // options.
    return ProgrammerJob{.address = GetIpAddress(),
                         .port = GetPort(),
                         .deviceName = m_sDeviceName,
                         .baudRate = GetBaudrate(),
                         .signalLevel = GetSignalLevel(),
                         .voltage = GetVoltage(),
                         .clockMode = GetClockMode(),
                         .eraseType = GetEraseType(),
                         .stepTimeoutMs = m_pApp->GetDeviceTimeout(),
                         .readStart = m_nReadStart,
                         .readEnd = m_nReadEnd,
                         .fillValue = static_cast<uint8_t>(m_nFillValue)};
}

void CProgrammerInfo::StoreSettings()
{
    // Saves the current members, as GetJob gathers them, as the application's stored job.
    m_pApp->StoreJob(GetJob());
}
