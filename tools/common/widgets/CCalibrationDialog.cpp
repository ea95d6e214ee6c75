/*
 * Builds a modal dialog that edits a copy of one register's two calibration points. Four
 * FXDataTargets bind the fields to the copy's members, so typing changes m_oPoints directly and
 * GetPoints reads it back after execute returns. The caller's own points stay unchanged unless it
 * copies them out. Accept is intercepted so that the two input values can never be equal when the
 * dialog closes with OK.
 */
#include "CCalibrationDialog.h"

#include "FXTextFieldWB.h"
#include "FXMessageBoxEx.h"

#include <libintl.h>

using namespace FX;

FXDEFMAP(CCalibrationDialog)
CCalibrationDialogMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXDialogBox::ID_ACCEPT, CCalibrationDialog::OnCmdAccept),
};

FXIMPLEMENT(CCalibrationDialog, FXDialogBox, CCalibrationDialogMap, ARRAYNUMBER(CCalibrationDialogMap))

namespace
{
constexpr int kColumns = 10;

// Decimal, hex and output field of one point.
void AddPoint(FXComposite* grid, const char* input, const char* inputHex, const char* output, FXDataTarget& x,
              FXDataTarget& y)
{
    // The decimal field and the hex field both use target x, so an edit in either shows up in the
    // other through the same integer member.
    new FXLabel(grid, input, nullptr, JUSTIFY_LEFT | LAYOUT_CENTER_Y);
    new FXTextField(grid, kColumns, &x, FXDataTarget::ID_VALUE, TEXTFIELD_INTEGER | FRAME_SUNKEN | FRAME_THICK);
    new FXLabel(grid, inputHex, nullptr, JUSTIFY_LEFT | LAYOUT_CENTER_Y);
    new FXTextFieldWB(grid, kColumns, &x, FXDataTarget::ID_VALUE, TEXTFIELD_INTEGER | FRAME_SUNKEN | FRAME_THICK);
    new FXLabel(grid, output, nullptr, JUSTIFY_LEFT | LAYOUT_CENTER_Y);
    new FXTextField(grid, kColumns, &y, FXDataTarget::ID_VALUE, TEXTFIELD_REAL | FRAME_SUNKEN | FRAME_THICK);
}
} // namespace

// The data targets are declared after m_oPoints, so they are built after the copy exists and bind
// to the copy's members, not to the caller's points.
CCalibrationDialog::CCalibrationDialog(FXWindow* owner, int registerIndex, const CalibrationPoints& points)
    : FXDialogBox(owner, FXStringFormat("Settings register AR%d", registerIndex), DECOR_TITLE | DECOR_BORDER),
      m_oPoints(points), m_oX1Target(m_oPoints.x1), m_oY1Target(m_oPoints.y1), m_oX2Target(m_oPoints.x2),
      m_oY2Target(m_oPoints.y2)
{
    FXVerticalFrame* frame =
        new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, DEFAULT_SPACING, DEFAULT_SPACING,
                            DEFAULT_SPACING, DEFAULT_SPACING, DEFAULT_SPACING, 10);
    new FXLabel(frame, gettext("Calibrated sensor values"), nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X);
    new FXHorizontalSeparator(frame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    // Two columns pair each label with its field; each AddPoint call fills three rows (decimal
    // input, hex input, output).
    FXMatrix* grid = new FXMatrix(frame, 2, MATRIX_BY_COLUMNS | LAYOUT_FILL_X);
    AddPoint(grid, gettext("Input value 1"), gettext("Input value 1 (hex)"), gettext("Output value 1"), m_oX1Target,
             m_oY1Target);
    AddPoint(grid, gettext("Input value 2"), gettext("Input value 2 (hex)"), gettext("Output value 2"), m_oX2Target,
             m_oY2Target);
    new FXHorizontalSeparator(frame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* buttons = new FXHorizontalFrame(frame, LAYOUT_FILL_X | LAYOUT_SIDE_BOTTOM);
    FXButton* ok = new FXButton(buttons, gettext("&OK"), nullptr, this, ID_ACCEPT,
                                BUTTON_INITIAL | BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT, 0, 0, 0, 0,
                                32, 32, 2, 2);
    ok->setFocus();
}

CCalibrationDialog::~CCalibrationDialog() = default;

// Returning 1 without calling the base handler keeps the dialog open, so the user can correct the
// values. Equal inputs would make the calibration divide by zero (x2 - x1 in
// CDigitalIO::Calibrate).
long CCalibrationDialog::OnCmdAccept(FXObject* sender, FXSelector selector, void* data)
{
    if (m_oPoints.x1 == m_oPoints.x2)
    {
        FXMessageBoxEx::warning(this, MBOX_OK, gettext("Incorrect value"),
                                gettext("Input value 1 and input value 2 must differ."));
        return 1;
    }
    return FXDialogBox::onCmdAccept(sender, selector, data);
}
