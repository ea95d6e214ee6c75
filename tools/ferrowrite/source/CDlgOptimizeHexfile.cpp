/*
 * Dialog for the optimise command. Two radio buttons choose between cutting runs of one byte value
 * and cutting an address range, and enable only the two fields of the chosen mode. The four
 * numbers live in m_aValues. They are seeded with defaults and overwritten only when Accept finds
 * every field a number and the range inside the image.
 */
#include "CDlgOptimizeHexfile.h"

#include <libintl.h>

#include <algorithm>
#include <iterator>

#include "DialogButtons.h"
#include "FXTextFieldWB.h"
#include "OrvGettext.h"
#include "FXMessageBoxEx.h"

using namespace FX;

FXDEFMAP(CDlgOptimizeHexfile)
CDlgOptimizeHexfileMap[] = {
    FXMAPFUNCS(SEL_COMMAND, CDlgOptimizeHexfile::ID_CUT_VALUE, CDlgOptimizeHexfile::ID_CUT_RANGE,
               CDlgOptimizeHexfile::OnCmdMode),
    FXMAPFUNC(SEL_COMMAND, FXDialogBox::ID_ACCEPT, CDlgOptimizeHexfile::OnCmdAccept),
};

FXIMPLEMENT(CDlgOptimizeHexfile, FXDialogBox, CDlgOptimizeHexfileMap, ARRAYNUMBER(CDlgOptimizeHexfileMap))

namespace
{
// Label catalogue key, field width in characters, and the number base the field parses and shows.
struct FieldLayout
{
    const char* label;
    FXint columns;
    FXint base;
};

// In the order of the dialog's fields; the radio buttons come before the first
// field of their mode.
constexpr FieldLayout kFields[] = {{gettext_noop("Search value"), 4, 16},
                                   {gettext_noop("Min continuous"), 4, 10},
                                   {gettext_noop("Start address"), 10, 16},
                                   {gettext_noop("End address"), 10, 16}};
} // namespace

CDlgOptimizeHexfile::CDlgOptimizeHexfile(FXWindow* owner, uint32_t maxAddress)
    : FXDialogBox(owner, gettext("Hexfile optimization"), DECOR_TITLE | DECOR_BORDER | DECOR_RESIZE),
      m_nMaxAddress(maxAddress), m_aValues{0xFF, 8, 0, maxAddress}
{
    new FXLabel(this, gettext("Hexfile optimization"));
    new FXHorizontalSeparator(this, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    auto* grid = new FXMatrix(this, 2, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
    for (int i = 0; i < FIELD_COUNT; ++i)
    {
        if (i == SEARCH_VALUE)
            m_pCutValue = new FXRadioButton(grid, gettext("Cut value"), this, ID_CUT_VALUE);
        if (i == START_ADDRESS)
            m_pCutRange = new FXRadioButton(grid, gettext("Cut range"), this, ID_CUT_RANGE);
        // Each radio button takes one grid cell and an empty label fills the second, so every
        // label and field pair starts its own row.
        if (i == SEARCH_VALUE || i == START_ADDRESS)
            new FXLabel(grid, "");
        m_aLabels[i] = new FXLabel(grid, gettext(kFields[i].label));
        m_aFields[i] =
            new FXTextFieldWB(grid, kFields[i].columns, nullptr, 0, TEXTFIELD_INTEGER | FRAME_SUNKEN | FRAME_THICK);
        m_aFields[i]->setBase(kFields[i].base);
        // Shown as unsigned: a bound at or above 0x80000000 is no negative number.
        m_aFields[i]->setUnsigned(m_aValues[i]);
    }
    AddAcceptCancelButtons(this);
    // Starts in cut-value mode by running the same handler as a click, so the range fields come up
    // disabled.
    handle(this, FXSEL(SEL_COMMAND, ID_CUT_VALUE), nullptr);
}

long CDlgOptimizeHexfile::OnCmdMode(FXObject*, FXSelector selector, void*)
{
    const bool cutValue = FXSELID(selector) == ID_CUT_VALUE;
    m_pCutValue->setCheck(cutValue);
    m_pCutRange->setCheck(!cutValue);
    for (int i = 0; i < FIELD_COUNT; ++i)
    {
        // A field is enabled when it belongs to the chosen mode: search value and minimum length
        // for cut value, start and end address for cut range.
        if ((i == SEARCH_VALUE || i == MIN_LENGTH) == cutValue)
            m_aFields[i]->enable();
        else
            m_aFields[i]->disable();
    }
    return 1;
}

void CDlgOptimizeHexfile::Refuse(const FXString& text)
{
    FXMessageBoxEx::warning(this, MBOX_OK, gettext("Incorrect value"), text.text());
}

long CDlgOptimizeHexfile::OnCmdAccept(FXObject* sender, FXSelector selector, void* data)
{
    uint32_t values[FIELD_COUNT] = {};
    for (int i = 0; i < FIELD_COUNT; ++i)
    {
        FXuint value = 0;
        // Every field is read, the disabled ones too, so a bad number in the other mode still
        // refuses Accept. The first bad field is named by its label.
        if (!m_aFields[i]->getUnsigned(value))
        {
            Refuse(m_aLabels[i]->getText() + ": " + gettext("not a number from 0 to 0xFFFFFFFF"));
            return 1;
        }
        values[i] = value;
    }
    // Both checks, whatever the mode, each with its own box.
    bool ok = true;
    // Example: start 0x100 and end 0x80, with a max address of 0x40, shows two boxes in turn, one
    // per check.
    if (values[END_ADDRESS] < values[START_ADDRESS])
    {
        Refuse(gettext("Start address > End address"));
        ok = false;
    }
    if (values[END_ADDRESS] > m_nMaxAddress)
    {
        Refuse(gettext("End address > Max address on hexfile"));
        ok = false;
    }
    if (!ok)
        return 1;
    // Copied only after every check passes, so the getters keep the earlier values after a
    // refusal.
    std::copy(std::begin(values), std::end(values), std::begin(m_aValues));
    return FXDialogBox::onCmdAccept(sender, selector, data);
}
