#pragma once

#include <fx.h>

#include <cstdint>

class FXTextFieldWB;

// The modal dialog of the optimise command: cut runs of one byte value or cut one
// address range, with the numbers for each. Accept checks the range against the
// image (whatever the mode) and that every field holds a 32-bit number.
class CDlgOptimizeHexfile : public FX::FXDialogBox
{
    FXDECLARE(CDlgOptimizeHexfile)

public:
    enum
    {
        ID_CUT_VALUE = FX::FXDialogBox::ID_LAST,
        ID_CUT_RANGE,
        ID_LAST
    };

    // maxAddress: the image's max address, the default end and the upper bound of the range.
    CDlgOptimizeHexfile(FX::FXWindow* owner, uint32_t maxAddress);

    // The choice and the numbers as accepted.
    bool IsCutValue() const { return m_pCutValue->getCheck() == TRUE; }
    uint32_t GetSearchValue() const { return m_aValues[SEARCH_VALUE]; }
    uint32_t GetMinLength() const { return m_aValues[MIN_LENGTH]; }
    uint32_t GetStartAddress() const { return m_aValues[START_ADDRESS]; }
    uint32_t GetEndAddress() const { return m_aValues[END_ADDRESS]; }

    FX::FXRadioButton* GetCutValueButton() const { return m_pCutValue; }
    FX::FXRadioButton* GetCutRangeButton() const { return m_pCutRange; }
    FXTextFieldWB* GetSearchValueField() const { return m_aFields[SEARCH_VALUE]; }
    FXTextFieldWB* GetMinLengthField() const { return m_aFields[MIN_LENGTH]; }
    FXTextFieldWB* GetStartField() const { return m_aFields[START_ADDRESS]; }
    FXTextFieldWB* GetEndField() const { return m_aFields[END_ADDRESS]; }

    long OnCmdMode(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdAccept(FX::FXObject*, FX::FXSelector, void*);

protected:
    CDlgOptimizeHexfile() = default;

private:
    enum Field
    {
        SEARCH_VALUE,
        MIN_LENGTH,
        START_ADDRESS,
        END_ADDRESS,
        FIELD_COUNT
    };

    void Refuse(const FX::FXString& text);

    FXTextFieldWB* m_aFields[FIELD_COUNT] = {};
    FX::FXLabel* m_aLabels[FIELD_COUNT] = {};
    uint32_t m_nMaxAddress = 0;
    uint32_t m_aValues[FIELD_COUNT] = {};
    FX::FXRadioButton* m_pCutValue = nullptr;
    FX::FXRadioButton* m_pCutRange = nullptr;
};
