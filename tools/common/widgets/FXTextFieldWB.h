#pragma once

#include <fx.h>

// A text field that shows and reads integers in base 16 (with "0x") or base 10 and,
// with TEXTFIELD_INTEGER, refuses text that is no number in its base.
class FXTextFieldWB : public FX::FXTextField
{
    FXDECLARE(FXTextFieldWB)

public:
    FXTextFieldWB(FX::FXComposite* parent, FX::FXint columns, FX::FXObject* target = nullptr,
                  FX::FXSelector selector = 0, FX::FXuint options = FX::TEXTFIELD_NORMAL, FX::FXint x = 0,
                  FX::FXint y = 0, FX::FXint w = 0, FX::FXint h = 0, FX::FXint pl = FX::DEFAULT_PAD,
                  FX::FXint pr = FX::DEFAULT_PAD, FX::FXint pt = FX::DEFAULT_PAD, FX::FXint pb = FX::DEFAULT_PAD);

    // 16 or 10; any other base is checked as 10.
    void setBase(FX::FXint value) { base = value; }
    FX::FXint getBase() const { return base; }

    // Whether text (the whole of it, blanks around allowed) is a possibly incomplete
    // number in the base: "", "+", "0x" and "-0X7" pass in base 16.
    static bool isNumberText(const char* text, FX::FXint base);
    // The text as an int in the base (strtol), 0 without digits.
    static FX::FXint parseInt(const FX::FXString& text, FX::FXint base);
    // "0xFF" in base 16, "255" in base 10; "0x-1" for -1 in base 16.
    static FX::FXString formatInt(FX::FXint value, FX::FXint base);

    // The text as an unsigned 32-bit number in the base, blanks around it and "0x" in
    // base 16 allowed; false for anything else ("", "-1", "0x1G", 0x100000000).
    bool getUnsigned(FX::FXuint& value) const;
    // The same for any text.
    static bool parseUnsigned(const FX::FXString& text, FX::FXint base, FX::FXuint& value);
    // What setUnsigned shows.
    static FX::FXString formatUnsigned(FX::FXuint value, FX::FXint base);
    // Shows value in the base, never as a negative number.
    void setUnsigned(FX::FXuint value);

    long onVerify(FX::FXObject*, FX::FXSelector, void*);
    long onCmdSetIntValue(FX::FXObject*, FX::FXSelector, void*);
    long onCmdSetRealValue(FX::FXObject*, FX::FXSelector, void*);
    long onCmdGetIntValue(FX::FXObject*, FX::FXSelector, void*);
    long onCmdGetRealValue(FX::FXObject*, FX::FXSelector, void*);

protected:
    FXTextFieldWB() = default;

private:
    FX::FXint base = 16;
};
