/*
 * The modal editor for the memory-type catalogue. The constructor builds a name list and a form,
 * fills the list from the application's catalogue and loads the current type into the form. Text
 * fields write into FXString members through data targets. The two list boxes are read in
 * OnCmdListChoice, and the check boxes are re-read on every update message and again before
 * Update. Update first collects every problem from the form and shows them in one box; only a
 * clean form is turned into a type and stored under the list's current name. Each command marks
 * the catalogue changed, and execute saves it once the dialog closes.
 */
#include "CEEPromWindow.h"

#include "CEEPromType.h"
#include "CEEPromTypes.h"
#include "CSpiApp.h"
#include "EEPromTypeCheck.h"
#include "OrvGettext.h"
#include "FXMessageBoxEx.h"
#include "OrvStrings.h"

#include <libintl.h>

#include <charconv>
#include <climits>
#include <string>

using namespace FX;

// FXMAPFUNCS covers the four erase-check ids in one range, which relies on ID_BULK_ERASE to
// ID_PAGE_ERASE being consecutive in the enum.
FXDEFMAP(CEEPromWindow)
CEEPromWindowMap[] = {
    FXMAPFUNCS(SEL_UPDATE, CEEPromWindow::ID_BULK_ERASE, CEEPromWindow::ID_PAGE_ERASE, CEEPromWindow::OnUpdEraseCheck),
    FXMAPFUNC(SEL_COMMAND, CEEPromWindow::ID_TYPE_LIST, CEEPromWindow::OnCmdSelect),
    // Keys move the current item without a command.
    FXMAPFUNC(SEL_CHANGED, CEEPromWindow::ID_TYPE_LIST, CEEPromWindow::OnCmdSelect),
    FXMAPFUNC(SEL_COMMAND, CEEPromWindow::ID_NEW, CEEPromWindow::OnCmdNew),
    FXMAPFUNC(SEL_COMMAND, CEEPromWindow::ID_DELETE, CEEPromWindow::OnCmdDelete),
    FXMAPFUNC(SEL_COMMAND, CEEPromWindow::ID_UPDATE, CEEPromWindow::OnCmdUpdate),
    FXMAPFUNC(SEL_UPDATE, CEEPromWindow::ID_MODES, CEEPromWindow::OnUpdModes),
    FXMAPFUNC(SEL_UPDATE, CEEPromWindow::ID_LEVELS, CEEPromWindow::OnUpdLevels),
    FXMAPFUNCS(SEL_COMMAND, CEEPromWindow::ID_FAMILY, CEEPromWindow::ID_ADDRESS_BYTES, CEEPromWindow::OnCmdListChoice),
};

FXIMPLEMENT(CEEPromWindow, FXDialogBox, CEEPromWindowMap, ARRAYNUMBER(CEEPromWindowMap))

namespace
{
// The name list is built with LAYOUT_FIX_WIDTH, so this is its width in pixels.
constexpr int kTypeListWidth = 110;
// The indices into kEraseRows and m_aErase. They must follow the order of the check-box ids
// ID_BULK_ERASE to ID_PAGE_ERASE.
constexpr int kBulkRow = 0;
constexpr int kSectorRow = 1;
constexpr int kBlockRow = 2;
constexpr int kPageRow = 3;

// hasUnit decides whether a row gets a unit-size field or two empty cells.
struct EraseRow
{
    const char* label;
    bool hasUnit;
};

// Bulk, sector, block and page erase, in the order of the check boxes' ids.
constexpr EraseRow kEraseRows[] = {
    {gettext_noop("bulk erase:"), false},
    {gettext_noop("sector erase:"), true},
    {gettext_noop("block erase:"), true},
    {gettext_noop("page erase:"), false},
};

// The capability check boxes; box i stands for bit i of the mask.
constexpr const char* kCapabilityLabels[] = {
    gettext_noop("SPI Mode 0:"), gettext_noop("Mode 1:"), gettext_noop("Mode 2:"), gettext_noop("Mode 3:"),
    gettext_noop("5.0V:"),       gettext_noop("3.3V:"),   gettext_noop("2.5V:"),
};
// Boxes 0 to 3 send ID_MODES and boxes from 4 on send ID_LEVELS. Both handlers re-read all the
// boxes.
constexpr int kFirstLevel = 4;

// Item i stands for i + 1 address bytes, matching m_iAddressIndex = GetAddressBytes() - 1.
constexpr const char* kAddressBytes[] = {"1 byte", "2 bytes", "3 bytes", "4 bytes"};

// The labels are only marked with gettext_noop here. They are translated when shown and again when
// FieldName builds a message from them.
constexpr const char* kSizeLabel = gettext_noop("device size in bytes:");
constexpr const char* kPageSizeLabel = gettext_noop("size of page in bytes:");
constexpr const char* kTimeLabel = gettext_noop("typical time (ms):");
constexpr const char* kUnitLabel = gettext_noop("size (byte):");

// A label as the name of its field in a message: translated, without its colon.
std::string FieldName(const char* label)
{
    // Only a single trailing colon is dropped after translation. For example, "bulk erase:"
    // becomes "bulk erase", and a translation without a colon stays whole.
    std::string name = gettext(label);
    if (!name.empty() && name.back() == ':')
        name.pop_back();
    return name;
}

// A number field of the form, named in a message by its row label and its column label.
struct NumberField
{
    // A reference to the form's string, so a NumberField must not outlive the form member it was
    // built from. FormType builds each one and uses it at once.
    const FXString& text;
    const char* label;
    const char* column; // null: the label alone names the field
    // The inclusive range a typed number must lie in before Read stores it.
    long long min;
    long long max;
};

// Stores the field's number in target; a text that is not a whole number within the
// field's range leaves target alone and adds the reason to problems.
template <typename T>
void Read(const NumberField& field, T& target, std::vector<std::string>& problems)
{
    // Spaces around the number are trimmed first. from_chars accepts no leading '+', so "+5" is
    // refused.
    const std::string text = Trim(field.text.text());
    const char* end = text.data() + text.size();
    long long value = 0;
    const auto parsed = std::from_chars(text.data(), end, value);
    // Several cases fall to the message below: an empty text, trailing characters (parsed.ptr
    // stops before end, as in "12ms"), a number beyond long long (ec is result_out_of_range), and
    // a value outside [min, max].
    if (!text.empty() && parsed.ec == std::errc() && parsed.ptr == end && value >= field.min && value <= field.max)
    {
        // The cast is correct only when the field's min and max fit T; every range FormType passes
        // is chosen to fit the target member.
        target = static_cast<T>(value);
        return;
    }
    // The field name joins both labels when there is a column. For example, "bulk erase" and
    // "typical time (ms)" give "bulk erase typical time (ms)".
    std::string name = FieldName(field.label);
    if (field.column)
        name += " " + FieldName(field.column);
    // The placeholders are filled in order here; the translation never becomes a format.
    std::string message = gettext("\"%s\" must be a whole number from %s to %s.");
    // Each pass replaces the first "%s" still left, so the name, min and max fill the placeholders
    // in that order. A translation with fewer placeholders simply drops the later parts.
    for (const std::string& part : {name, std::to_string(field.min), std::to_string(field.max)})
        if (const size_t at = message.find("%s"); at != std::string::npos)
            message.replace(at, 2, part);
    problems.push_back(message);
}

void AddLabel(FXComposite* parent, const char* text)
{
    new FXLabel(parent, gettext(text), nullptr, JUSTIFY_LEFT | LAYOUT_CENTER_Y);
}

// TEXTFIELD_INTEGER limits what can be typed. The data target copies the text into the bound
// FXString, which Read parses later.
FXTextField* AddNumberField(FXComposite* parent, int columns, FXDataTarget& target)
{
    return new FXTextField(parent, columns, &target, FXDataTarget::ID_VALUE,
                           TEXTFIELD_INTEGER | FRAME_SUNKEN | FRAME_THICK);
}

// A value outside the list shows no item; the form keeps it.
void ShowIndex(FXListBox* list, FXint index)
{
    // -1 clears the current item. The form's own index stays untouched, so an odd stored value
    // survives until the user picks an item.
    list->setCurrentItem(index >= 0 && index < list->getNumItems() ? index : -1);
}

// The filler cells keep each matrix row aligned: a row without a unit field takes 4 cells plus
// these 2, matching the 6 columns of the erase matrix.
void AddEmptyCells(FXComposite* parent, int count)
{
    for (int i = 0; i < count; ++i)
        new FXFrame(parent, 0);
}
} // namespace

// The application pointer comes from the owner window, and the three field targets are bound to
// their strings here.
CEEPromWindow::CEEPromWindow(FXWindow* owner)
    : FXDialogBox(owner, gettext("Device type list"), DECOR_TITLE | DECOR_BORDER | DECOR_RESIZE, 0, 0, 0, 0, 0, 0, 0, 0,
                  4, 4),
      m_pApp(&CSpiApp::Of(owner)), m_oNameTarget(m_sName), m_oSizeTarget(m_sSize), m_oPageSizeTarget(m_sPageSize)
{
    // The erase rows' targets are connected in the body because the array's elements are
    // default-constructed and cannot take a string in the initializer list.
    for (EraseForm& erase : m_aErase)
    {
        erase.timeTarget.connect(erase.time);
        erase.unitTarget.connect(erase.unitSize);
    }

    FXVerticalFrame* frame = new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y);
    new FXLabel(frame, gettext("Device definitions"), nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X);
    new FXHorizontalSeparator(frame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* columns = new FXHorizontalFrame(frame, LAYOUT_FILL_X | LAYOUT_FILL_Y);

    FXGroupBox* names =
        new FXGroupBox(columns, gettext("type name"), GROUPBOX_TITLE_LEFT | FRAME_GROOVE | LAYOUT_FILL_Y);
    // LIST_BROWSESELECT keeps at most one name selected, and RefreshForm loads the current one.
    m_pTypeList =
        new FXList(names, this, ID_TYPE_LIST, LIST_BROWSESELECT | HSCROLLER_NEVER | LAYOUT_FIX_WIDTH | LAYOUT_FILL_Y, 0,
                   0, kTypeListWidth, 0);
    BuildForm(new FXGroupBox(columns, gettext("properties"),
                             GROUPBOX_TITLE_LEFT | FRAME_GROOVE | LAYOUT_FILL_X | LAYOUT_FILL_Y));

    new FXHorizontalSeparator(frame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* buttons = new FXHorizontalFrame(frame, LAYOUT_FILL_X);
    new FXButton(buttons, gettext("&New"), nullptr, this, ID_NEW, BUTTON_NORMAL | LAYOUT_LEFT);
    new FXButton(buttons, gettext("&Update"), nullptr, this, ID_UPDATE, BUTTON_NORMAL | LAYOUT_LEFT);
    new FXButton(buttons, gettext("&Delete"), nullptr, this, ID_DELETE, BUTTON_NORMAL | LAYOUT_LEFT);
    // Close sends ID_ACCEPT, which ends execute.
    new FXButton(buttons, gettext("&Close"), nullptr, this, ID_ACCEPT,
                 BUTTON_NORMAL | BUTTON_INITIAL | BUTTON_DEFAULT | LAYOUT_RIGHT);

    // FillList makes item 0 current, and RefreshForm then loads that type into the form.
    FillList(m_pApp->GetEEPromTypes());
    RefreshForm();
}

CEEPromWindow::~CEEPromWindow() = default;

// The save runs after the modal loop returns, and only when a command of this run changed the
// catalogue. The dialog's result is returned whatever the save does.
FXuint CEEPromWindow::execute(FXuint placement)
{
    const FXuint result = FXDialogBox::execute(placement);
    if (m_bChanged)
        m_pApp->SaveCatalogue(getOwner());
    return result;
}

// Two flags are set: m_bChanged for this run's save in execute, and the application's modified
// flag for the save when the program ends.
void CEEPromWindow::MarkChanged()
{
    m_bChanged = true;
    m_pApp->SetCatalogueModified();
}

void CEEPromWindow::BuildForm(FXComposite* parent)
{
    FXMatrix* record = new FXMatrix(parent, 2, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
    AddLabel(record, "family:");
    m_pFamilies = new FXListBox(record, this, ID_FAMILY, LISTBOX_NORMAL | FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X);
    // The families are appended in number order, so a list index equals the family number.
    for (int family = 0; family < EEPROM_FAMILY_COUNT; ++family)
        m_pFamilies->appendItem(CEEPromType::FamilyName(family));
    m_pFamilies->setNumVisible(5);
    AddLabel(record, "device type name:");
    new FXTextField(record, 14, &m_oNameTarget, FXDataTarget::ID_VALUE, TEXTFIELD_NORMAL);
    AddLabel(record, kSizeLabel);
    AddNumberField(record, 14, m_oSizeTarget);
    AddLabel(record, kPageSizeLabel);
    AddNumberField(record, 14, m_oPageSizeTarget);
    AddLabel(record, "used address bytes:");
    m_pAddressBytes =
        new FXListBox(record, this, ID_ADDRESS_BYTES, LISTBOX_NORMAL | FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X);
    for (const char* text : kAddressBytes)
        m_pAddressBytes->appendItem(text);
    m_pAddressBytes->setNumVisible(4);

    // Six columns per row: name, check box, time label, time field, unit label, unit field.
    FXMatrix* erasing = new FXMatrix(parent, 6, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
    for (int row = 0; row < kEraseKinds; ++row)
    {
        EraseForm& erase = m_aErase[row];
        AddLabel(erasing, kEraseRows[row].label);
        // The id is computed from the row, so row order and enum order must match.
        erase.check = new FXCheckButton(erasing, FXString::null, this, ID_BULK_ERASE + row);
        AddLabel(erasing, kTimeLabel);
        erase.timeField = AddNumberField(erasing, 10, erase.timeTarget);
        if (kEraseRows[row].hasUnit)
        {
            AddLabel(erasing, kUnitLabel);
            erase.unitField = AddNumberField(erasing, 10, erase.unitTarget);
        }
        else
        {
            AddEmptyCells(erasing, 2);
        }
    }

    // Eight columns hold four label and check pairs per row: modes 0 to 3 on the first row, the
    // three voltage levels on the second.
    FXMatrix* capabilities = new FXMatrix(parent, 8, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
    for (int bit = 0; bit < kCapabilities; ++bit)
    {
        AddLabel(capabilities, kCapabilityLabels[bit]);
        m_aCapabilities[bit] =
            new FXCheckButton(capabilities, FXString::null, this, bit < kFirstLevel ? ID_MODES : ID_LEVELS);
    }
}

// When the list count differs from the catalogue's, as after the catalogue refilled itself, the
// list is rebuilt before the caller uses it.
CEEPromTypes& CEEPromWindow::Catalogue()
{
    CEEPromTypes& types = m_pApp->GetEEPromTypes();
    if (m_pTypeList->getNumItems() != static_cast<FXint>(types.GetTypes().size()))
        FillList(types);
    return types;
}

void CEEPromWindow::FillList(const CEEPromTypes& types)
{
    // The list follows the catalogue's own order of entries and then selects the first one.
    m_pTypeList->clearItems();
    for (const auto& entry : types.GetTypes())
        m_pTypeList->appendItem(entry.first.c_str());
    if (m_pTypeList->getNumItems() > 0)
        MakeCurrent(0);
}

// Current item, selection and scroll position are set together, so the form, the highlight and the
// view agree.
void CEEPromWindow::MakeCurrent(FXint index)
{
    m_pTypeList->setCurrentItem(index);
    m_pTypeList->selectItem(index);
    m_pTypeList->makeItemVisible(index);
}

// The defaults for a missing type: empty name, zero sizes, unchecked erases with time -1 and unit
// 0, and index 0 for family and address width.
void CEEPromWindow::ClearForm()
{
    m_sName = FXString::null;
    m_sSize = m_sPageSize = "0";
    m_iFamily = m_iAddressIndex = 0;
    for (EraseForm& erase : m_aErase)
    {
        erase.enabled = false;
        erase.time = "-1";
        erase.unitSize = "0";
    }
}

void CEEPromWindow::RefreshForm()
{
    // Clearing first means a name that Find cannot resolve shows the defaults.
    ClearForm();
    // An empty list asks the catalogue nothing: the look-up would refill it.
    const CEEPromType* type = nullptr;
    if (m_pTypeList->getCurrentItem() >= 0)
    {
        const CEEPromTypes& types = Catalogue();
        type = types.Find(m_pTypeList->getItemText(m_pTypeList->getCurrentItem()).text());
    }
    if (type != nullptr)
    {
        m_sName = type->GetName().c_str();
        m_iFamily = type->GetFamily();
        m_sSize = std::to_string(type->GetSize()).c_str();
        m_sPageSize = std::to_string(type->GetPageSize()).c_str();
        // Zero address bytes gives -1, which ShowIndex shows as no item.
        m_iAddressIndex = static_cast<FXint>(type->GetAddressBytes()) - 1;
        const bool flags[] = {type->HasBulkErase(), type->HasSectorErase(), type->HasBlockErase(),
                              type->HasPageErase()};
        const int times[] = {type->GetBulkEraseTime(), type->GetSectorEraseTime(), type->GetBlockEraseTime(),
                             type->GetPageEraseTime()};
        for (int row = 0; row < kEraseKinds; ++row)
        {
            m_aErase[row].enabled = flags[row];
            m_aErase[row].time = std::to_string(times[row]).c_str();
            m_aErase[row].check->setCheck(flags[row]);
        }
        // Only sector and block rows have a unit size; bulk and page keep "0" from ClearForm.
        m_aErase[kSectorRow].unitSize = std::to_string(type->GetSectorSize()).c_str();
        m_aErase[kBlockRow].unitSize = std::to_string(type->GetBlockSize()).c_str();
        // All the stored bits are kept, but the check boxes show only the low seven.
        m_wModes = type->GetModes();
        for (int bit = 0; bit < kCapabilities; ++bit)
            m_aCapabilities[bit]->setCheck((m_wModes >> bit) & 1);
    }
    // ShowIndex keeps an out-of-range family or width from a hand-edited file away from the list
    // boxes.
    ShowIndex(m_pFamilies, m_iFamily);
    ShowIndex(m_pAddressBytes, m_iAddressIndex);
    // The fields show the form at once, not only at the next idle update.
    forceRefresh();
}

// unitField is null for the bulk and page rows, so the check skips it. An unchecked erase greys
// out its fields.
void CEEPromWindow::ReadEraseChecks()
{
    for (EraseForm& erase : m_aErase)
    {
        erase.enabled = erase.check->getCheck() == TRUE;
        for (FXTextField* field : {erase.timeField, erase.unitField})
            if (field != nullptr)
                erase.enabled ? field->enable() : field->disable();
    }
}

void CEEPromWindow::ReadCapabilities()
{
    // The low byte is rebuilt from the boxes while the high byte is kept. For example, 0x0105 with
    // boxes 0 and 5 checked gives 0x0100 | 0x21 = 0x0121, and bit 7 is always cleared.
    m_wModes &= static_cast<FXushort>(~0xFF);
    for (int bit = 0; bit < kCapabilities; ++bit)
        if (m_aCapabilities[bit]->getCheck() == TRUE)
            m_wModes |= static_cast<FXushort>(1u << bit);
}

// Each number that fails keeps the value the aggregate initializer gives it. The order of the Read
// calls is the order the messages appear in.
CEEPromType CEEPromWindow::FormType(std::vector<std::string>& problems) const
{
    const EraseForm& bulk = m_aErase[kBulkRow];
    const EraseForm& sector = m_aErase[kSectorRow];
    const EraseForm& block = m_aErase[kBlockRow];
    const EraseForm& page = m_aErase[kPageRow];
    CEEPromType type{.name = m_sName.text(),
                     .family = static_cast<EEPromFamily>(m_iFamily),
                     .addressBytes = static_cast<unsigned>(m_iAddressIndex + 1),
                     .bulkErase = bulk.enabled,
                     .sectorErase = sector.enabled,
                     .blockErase = block.enabled,
                     .pageErase = page.enabled,
                     .modes = m_wModes};
    // Erase times and unit sizes accept -1 up to INT_MAX.
    const auto time = [](const EraseForm& erase, int row) {
        return NumberField{erase.time, kEraseRows[row].label, kTimeLabel, -1, INT_MAX};
    };
    const auto unit = [](const EraseForm& erase, int row) {
        return NumberField{erase.unitSize, kEraseRows[row].label, kUnitLabel, -1, INT_MAX};
    };
    // The device size ranges from 1 to UINT_MAX, and the page size from 1 to MaxEEPromPageSize.
    Read(NumberField{m_sSize, kSizeLabel, nullptr, 1, UINT_MAX}, type.size, problems);
    Read(NumberField{m_sPageSize, kPageSizeLabel, nullptr, 1, MaxEEPromPageSize}, type.pageSize, problems);
    Read(unit(sector, kSectorRow), type.sectorSize, problems);
    Read(unit(block, kBlockRow), type.blockSize, problems);
    Read(time(bulk, kBulkRow), type.bulkEraseTime, problems);
    Read(time(sector, kSectorRow), type.sectorEraseTime, problems);
    Read(time(block, kBlockRow), type.blockEraseTime, problems);
    Read(time(page, kPageRow), type.pageEraseTime, problems);
    return type;
}

std::vector<std::string> CEEPromWindow::FormProblems() const
{
    std::vector<std::string> problems;
    // The number problems come first. EEPromTypeProblems is told whether every number read, so it
    // runs its size comparisons only on a fully read type.
    const CEEPromType type = FormType(problems);
    // What every operation would refuse, the editor refuses with the same reasons; the
    // checks that compare sizes wait until every number fits its field.
    for (const char* problem : EEPromTypeProblems(type, problems.empty()))
        problems.emplace_back(gettext(problem));
    return problems;
}

// The same handler serves clicks and key moves, so the form always shows the current name.
long CEEPromWindow::OnCmdSelect(FXObject*, FXSelector, void*)
{
    RefreshForm();
    return 1;
}

// Names are tried as New, New2, New3 and so on; if New and New2 exist, the new type is New3.
// Catalogue() runs first so that the list matches the catalogue before the new name is prepended
// to it.
long CEEPromWindow::OnCmdNew(FXObject*, FXSelector, void*)
{
    CEEPromTypes& types = Catalogue();
    std::string name = "New";
    for (int number = 2; types.Find(name) != nullptr; ++number)
        name = "New" + std::to_string(number);
    types.GetTypes()[name] = std::make_unique<CEEPromType>(
        CEEPromType{.name = name, .size = 16, .sectorSize = -1, .blockSize = -1, .pageSize = 1});
    m_pTypeList->prependItem(name.c_str());
    MakeCurrent(0);
    RefreshForm();
    MarkChanged();
    return 1;
}

// The list item is removed before the type. The list then moves its current item to a neighbour,
// which MakeCurrent selects and RefreshForm loads.
long CEEPromWindow::OnCmdDelete(FXObject*, FXSelector, void*)
{
    if (m_pTypeList->getCurrentItem() < 0)
        return 1;
    CEEPromTypes& types = Catalogue();
    const FXint current = m_pTypeList->getCurrentItem();
    const std::string name = m_pTypeList->getItemText(current).text();
    m_pTypeList->removeItem(current);
    types.Remove(name);
    if (m_pTypeList->getCurrentItem() >= 0)
        MakeCurrent(m_pTypeList->getCurrentItem());
    RefreshForm();
    MarkChanged();
    return 1;
}

// The boxes are read here as well, so the form holds their state even when no update message has
// run since the last click.
long CEEPromWindow::OnCmdUpdate(FXObject*, FXSelector, void*)
{
    ReadEraseChecks();
    ReadCapabilities();
    // Everything that is wrong goes into one box.
    const std::vector<std::string> problems = FormProblems();
    if (!problems.empty())
    {
        std::string text;
        for (const std::string& problem : problems)
            text += (text.empty() ? "" : "\n") + problem;
        FXMessageBoxEx::warning(this, MBOX_OK, gettext("EEProm warning"), text.c_str());
        return 1;
    }
    // Validation runs even with an empty list, so the user still sees what is wrong with the form.
    if (m_pTypeList->getCurrentItem() < 0)
        return 1;
    std::vector<std::string> unused;
    // The form was just checked, so this second read yields no problems.
    const CEEPromType type = FormType(unused);
    CEEPromTypes& types = Catalogue();
    const FXint current = m_pTypeList->getCurrentItem();
    // The type is stored under the list's old name. A false result means the new name belongs to
    // another type, and nothing is changed.
    if (!types.Update(m_pTypeList->getItemText(current).text(), type))
    {
        FXMessageBoxEx::error(this, MBOX_OK, gettext("Application error"),
                              // "defintion" is the program's own text, not a typo.
                              gettext("A type with this name is already in the defintion list"));
        return 1;
    }
    // A rename shows in the list at once, and the form is reloaded from the stored type.
    m_pTypeList->setItemText(current, type.GetName().c_str());
    RefreshForm();
    MarkChanged();
    return 1;
}

// The mapped range can send update messages from other widgets, so only a check button triggers a
// re-read.
long CEEPromWindow::OnUpdEraseCheck(FXObject* sender, FXSelector, void*)
{
    if (dynamic_cast<FXCheckButton*>(sender) != nullptr)
        ReadEraseChecks();
    return 1;
}

long CEEPromWindow::OnUpdModes(FXObject*, FXSelector, void*)
{
    ReadCapabilities();
    return 1;
}

long CEEPromWindow::OnUpdLevels(FXObject*, FXSelector, void*)
{
    ReadCapabilities();
    return 1;
}

// The raw current index is stored; the list offers only valid items, so a pick replaces any
// out-of-range value from the file.
long CEEPromWindow::OnCmdListChoice(FXObject*, FXSelector selector, void*)
{
    if (FXSELID(selector) == ID_FAMILY)
        m_iFamily = m_pFamilies->getCurrentItem();
    else
        m_iAddressIndex = m_pAddressBytes->getCurrentItem();
    return 1;
}
