#pragma once

#include <fx.h>

// Two points of a linear calibration: raw input X maps to output Y.
struct CalibrationPoints
{
    FX::FXint x1 = 12800;
    FX::FXfloat y1 = 0.0f;
    FX::FXint x2 = 64000;
    FX::FXfloat y2 = 100.0f;
};

// "Settings register AR<n>": edits a copy of one register's two calibration
// points in decimal and hex. "&OK" is refused while both input values are
// equal, which would leave no line through the points.
class CCalibrationDialog : public FX::FXDialogBox
{
    FXDECLARE(CCalibrationDialog)

public:
    CCalibrationDialog(FX::FXWindow* owner, int registerIndex, const CalibrationPoints& points);
    ~CCalibrationDialog() override;

    const CalibrationPoints& GetPoints() const { return m_oPoints; }

    long OnCmdAccept(FX::FXObject*, FX::FXSelector, void*);

protected:
    CCalibrationDialog() = default;

private:
    CalibrationPoints m_oPoints;
    FX::FXDataTarget m_oX1Target;
    FX::FXDataTarget m_oY1Target;
    FX::FXDataTarget m_oX2Target;
    FX::FXDataTarget m_oY2Target;
};
