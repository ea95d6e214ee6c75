#pragma once

#include <fx.h>

class CHexfile;
class FXTextFieldWB;

// The dialog that changes one byte of an image: the offset (typed or by slider)
// shows the byte stored there, the value can be typed in hex or decimal, and
// Accept refuses an offset beyond the image or a value that is no byte.
class CDlgEditByte : public FX::FXDialogBox
{
    FXDECLARE(CDlgEditByte)

public:
    enum
    {
        ID_OFFSET = FX::FXDialogBox::ID_LAST,
        ID_SLIDER,
        ID_HEX,
        ID_DECIMAL,
        ID_LAST
    };

    // selection: the text selected in the dump, from selStart to selEnd.
    CDlgEditByte(FX::FXWindow* owner, const CHexfile& model, FX::FXuint offset, const FX::FXString& selection,
                 FX::FXint selStart, FX::FXint selEnd);

    // The accepted offset and value.
    FX::FXuint GetOffset() const { return m_nOffset; }
    FX::FXuchar GetValue() const { return m_cValue; }

    FXTextFieldWB* GetOffsetField() const { return m_pOffsetField; }
    FX::FXSlider* GetSlider() const { return m_pSlider; }
    FXTextFieldWB* GetHexField() const { return m_pHexField; }
    FXTextFieldWB* GetDecimalField() const { return m_pDecimalField; }

    long OnCmdOffset(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdSlider(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdValue(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdAccept(FX::FXObject*, FX::FXSelector, void*);

protected:
    CDlgEditByte() = default;

private:
    // The offset field, the slider and both value fields show the byte at offset.
    void ShowByteAt(FX::FXuint offset);
    bool IsInImage(FX::FXuint offset) const;
    void Refuse(const char* text);

    const CHexfile* m_pModel = nullptr;
    FXTextFieldWB* m_pOffsetField = nullptr;
    FX::FXSlider* m_pSlider = nullptr;
    FXTextFieldWB* m_pHexField = nullptr;
    FXTextFieldWB* m_pDecimalField = nullptr;
    FX::FXuint m_nOffset = 0;
    FX::FXuchar m_cValue = 0;
};
