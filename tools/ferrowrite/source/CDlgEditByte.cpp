/*
 * Dialog for editing one byte of a hex image. The offset field and the slider are kept in step,
 * each showing the byte at the chosen offset in the hex and decimal fields, and the two value
 * fields mirror each other as either is typed. Nothing is written to the model here. Accept checks
 * the offset and the value and stores them in m_nOffset and m_cValue, for the caller to read after
 * the dialog closes.
 */
#include "CDlgEditByte.h"

#include <libintl.h>

#include <algorithm>
#include <climits>

#include "CHexfile.h"
#include "DialogButtons.h"
#include "FXTextFieldWB.h"
#include "FXMessageBoxEx.h"

using namespace FX;

FXDEFMAP(CDlgEditByte)
CDlgEditByteMap[] = {
    FXMAPFUNC(SEL_CHANGED, CDlgEditByte::ID_OFFSET, CDlgEditByte::OnCmdOffset),
    FXMAPFUNC(SEL_COMMAND, CDlgEditByte::ID_OFFSET, CDlgEditByte::OnCmdOffset),
    FXMAPFUNC(SEL_CHANGED, CDlgEditByte::ID_SLIDER, CDlgEditByte::OnCmdSlider),
    FXMAPFUNC(SEL_COMMAND, CDlgEditByte::ID_SLIDER, CDlgEditByte::OnCmdSlider),
    FXMAPFUNCS(SEL_CHANGED, CDlgEditByte::ID_HEX, CDlgEditByte::ID_DECIMAL, CDlgEditByte::OnCmdValue),
    FXMAPFUNCS(SEL_COMMAND, CDlgEditByte::ID_HEX, CDlgEditByte::ID_DECIMAL, CDlgEditByte::OnCmdValue),
    FXMAPFUNC(SEL_COMMAND, FXDialogBox::ID_ACCEPT, CDlgEditByte::OnCmdAccept),
};

FXIMPLEMENT(CDlgEditByte, FXDialogBox, CDlgEditByteMap, ARRAYNUMBER(CDlgEditByteMap))

namespace
{
// A long selection would make the dialog grow past the screen.
constexpr FXint kShownSelection = 48;

// Cuts the selection at its first line break and at 48 bytes, adding "..." when anything was
// dropped. For example, "abc\ndef" becomes "abc...", while a one-line text of up to 48 bytes is
// returned as it is.
FXString ShortSelection(const FXString& selection)
{
    FXint end = selection.find('\n');
    if (end < 0)
        end = selection.length();
    if (end <= kShownSelection && end == selection.length())
        return selection;
    end = std::min(end, kShownSelection);
    // Never cut a UTF-8 sequence in two.
    while (end > 0 && (static_cast<FXuchar>(selection[end]) & 0xC0) == 0x80)
        --end;
    return selection.left(end) + "...";
}
} // namespace

CDlgEditByte::CDlgEditByte(FXWindow* owner, const CHexfile& model, FXuint offset, const FXString& selection,
                           FXint selStart, FXint selEnd)
    : FXDialogBox(owner, gettext("Edit data byte"), DECOR_TITLE | DECOR_BORDER), m_pModel(&model), m_nOffset(offset),
      m_cValue(model.GetByte(offset))
{
    auto* grid = new FXMatrix(this, 2, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
    new FXLabel(grid, ShortSelection(selection));
    new FXLabel(grid, FXStringVal(selStart) + " " + FXStringVal(selEnd));
    new FXLabel(grid, gettext("offset address"));
    m_pOffsetField = new FXTextFieldWB(grid, 12, this, ID_OFFSET, TEXTFIELD_INTEGER | FRAME_SUNKEN | FRAME_THICK);
    new FXFrame(grid, 0);
    // The slider's range is an int: it reaches as far as the image or INT_MAX.
    m_pSlider = new FXSlider(grid, this, ID_SLIDER, SLIDER_HORIZONTAL | LAYOUT_FILL_X);
    // Example: a max address of 0x1FFFF gives a range of 0 to 131071. A max address above INT_MAX
    // stops the slider at INT_MAX, and a negative one gives 0.
    m_pSlider->setRange(0, static_cast<FXint>(std::clamp<int64_t>(model.GetMaxAddress(), 0, INT_MAX)));
    new FXLabel(grid, gettext("hex"));
    m_pHexField = new FXTextFieldWB(grid, 10, this, ID_HEX, TEXTFIELD_INTEGER | FRAME_SUNKEN | FRAME_THICK);
    new FXLabel(grid, gettext("decimal"));
    m_pDecimalField = new FXTextFieldWB(grid, 10, this, ID_DECIMAL, TEXTFIELD_INTEGER | FRAME_SUNKEN | FRAME_THICK);
    m_pDecimalField->setBase(10);

    AddAcceptCancelButtons(this);

    m_pOffsetField->setUnsigned(offset);
    ShowByteAt(offset);
}

bool CDlgEditByte::IsInImage(FXuint offset) const
{
    // Widened to 64 bits so the comparison with the model's max address is signed and no FXuint
    // wraps. When the max address is below 0, no offset is in the image.
    return static_cast<int64_t>(offset) <= m_pModel->GetMaxAddress();
}

void CDlgEditByte::ShowByteAt(FXuint offset)
{
    const FXuchar value = m_pModel->GetByte(offset);
    FXint low = 0;
    FXint high = 0;
    m_pSlider->getRange(low, high);
    // An offset beyond the slider's top leaves the slider at its end.
    m_pSlider->setValue(static_cast<FXint>(std::min<FXuint>(offset, static_cast<FXuint>(high))));
    m_pHexField->setUnsigned(value);
    m_pDecimalField->setUnsigned(value);
}

long CDlgEditByte::OnCmdOffset(FXObject*, FXSelector, void*)
{
    FXuint offset = 0;
    // An offset that does not parse or lies beyond the image leaves the slider and the value
    // fields as they were.
    if (m_pOffsetField->getUnsigned(offset) && IsInImage(offset))
        ShowByteAt(offset);
    return 1;
}

long CDlgEditByte::OnCmdSlider(FXObject*, FXSelector, void*)
{
    // The slider's range is non-negative, so the cast keeps its value.
    const auto offset = static_cast<FXuint>(m_pSlider->getValue());
    m_pOffsetField->setUnsigned(offset);
    ShowByteAt(offset);
    return 1;
}

long CDlgEditByte::OnCmdValue(FXObject*, FXSelector selector, void*)
{
    const bool fromHex = FXSELID(selector) == ID_HEX;
    FXuint value = 0;
    // The edited field drives the other one. A value over 0xFF, or text that is not a number,
    // leaves the other field untouched, and Accept then finds the two fields unequal or out of
    // range.
    if ((fromHex ? m_pHexField : m_pDecimalField)->getUnsigned(value) && value <= 0xFF)
        (fromHex ? m_pDecimalField : m_pHexField)->setUnsigned(value);
    return 1;
}

void CDlgEditByte::Refuse(const char* text)
{
    FXMessageBoxEx::warning(this, MBOX_OK, gettext("Incorrect value"), text);
}

long CDlgEditByte::OnCmdAccept(FXObject* sender, FXSelector selector, void* data)
{
    FXuint offset = 0;
    FXuint hex = 0;
    FXuint decimal = 0;
    if (!m_pOffsetField->getUnsigned(offset))
        Refuse(gettext("Offset address is not a number"));
    else if (!IsInImage(offset))
        Refuse(gettext("Offset address > Max address on hexfile"));
    else if (!m_pHexField->getUnsigned(hex) || !m_pDecimalField->getUnsigned(decimal) || hex > 0xFF || hex != decimal)
        Refuse(gettext("Value is not a number from 0 to 0xFF"));
    else
    {
        // Stored only on success, so a refused Accept keeps the earlier results unchanged.
        m_nOffset = offset;
        m_cValue = static_cast<FXuchar>(hex);
        return FXDialogBox::onCmdAccept(sender, selector, data);
    }
    // Returning 1 without calling the base handler keeps the dialog open.
    return 1;
}
