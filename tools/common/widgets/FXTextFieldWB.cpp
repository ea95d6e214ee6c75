/*
 * Extends the text field to integers in base 10 or 16: with TEXTFIELD_INTEGER set, onVerify lets
 * through only text that isNumberText accepts in the field's base, and the value handlers parse
 * and format through that base. CheckedBase turns any base but 16 into 10. Hex text is written
 * with "0x" and upper-case digits.
 */
#include "FXTextFieldWB.h"

#include <cctype>
#include <cstdlib>

using namespace FX;

FXDEFMAP(FXTextFieldWB)
FXTextFieldWBMap[] = {
    FXMAPFUNC(SEL_VERIFY, 0, FXTextFieldWB::onVerify),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETINTVALUE, FXTextFieldWB::onCmdSetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETREALVALUE, FXTextFieldWB::onCmdSetRealValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETINTVALUE, FXTextFieldWB::onCmdGetIntValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETREALVALUE, FXTextFieldWB::onCmdGetRealValue),
};

FXIMPLEMENT(FXTextFieldWB, FXTextField, FXTextFieldWBMap, ARRAYNUMBER(FXTextFieldWBMap))

FXTextFieldWB::FXTextFieldWB(FXComposite* parent, FXint columns, FXObject* target, FXSelector selector, FXuint options,
                             FXint x, FXint y, FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXTextField(parent, columns, target, selector, options, x, y, w, h, pl, pr, pt, pb)
{
}

namespace
{
int CheckedBase(FXint base)
{
    return base == 16 ? 16 : 10;
}

bool IsDigitIn(unsigned char c, int base)
{
    return base == 16 ? std::isxdigit(c) != 0 : std::isdigit(c) != 0;
}
} // namespace

bool FXTextFieldWB::isNumberText(const char* text, FXint base)
{
    base = CheckedBase(base);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    // Blanks may surround the number, and a sign and a hex "0x" may lead it, so " -0x1f " passes
    // in base 16. Digits are not required, so "", "-" and, in base 16, "0x" pass too.
    while (std::isspace(*p))
        ++p;
    if (*p == '-' || *p == '+')
        ++p;
    if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    while (IsDigitIn(*p, base))
        ++p;
    while (std::isspace(*p))
        ++p;
    return *p == '\0';
}

FXint FXTextFieldWB::parseInt(const FXString& text, FXint base)
{
    // strtol takes the "0x" that is written in base 16, and it gives 0 when the text starts with
    // no number.
    return static_cast<FXint>(std::strtol(text.text(), nullptr, CheckedBase(base)));
}

FXString FXTextFieldWB::formatInt(FXint value, FXint base)
{
    base = CheckedBase(base);
    // The magnitude of INT_MIN does not fit an int.
    const FXulong magnitude = value < 0 ? -static_cast<FXlong>(value) : static_cast<FXlong>(value);
    // 255 in base 16 gives "0xFF", and -12 in base 10 gives "-12".
    FXString text = base == 16 ? "0x" : "";
    if (value < 0)
        text += "-";
    return text + FXStringVal(magnitude, base).upper();
}

bool FXTextFieldWB::getUnsigned(FXuint& value) const
{
    return parseUnsigned(getText(), base, value);
}

bool FXTextFieldWB::parseUnsigned(const FXString& text, FXint base, FXuint& value)
{
    const int checked = CheckedBase(base);
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.text());
    while (std::isspace(*p))
        ++p;
    if (checked == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X'))
        p += 2;
    // Digits only: strtoul would also take a sign and wrap "-1" round.
    const unsigned char* digits = p;
    unsigned long long number = 0;
    for (; IsDigitIn(*p, checked); ++p)
    {
        // '0'-'9' map directly and a-f or A-F go through tolower, so "1F" in base 16 gives 1*16+15
        // = 31.
        number = number * checked + static_cast<unsigned>(std::isdigit(*p) ? *p - '0' : std::tolower(*p) - 'a' + 10);
        // The check runs after each digit, so the sum never overflows and anything above
        // 0xFFFFFFFF fails; nine 'F's fail on the ninth.
        if (number > 0xFFFFFFFFull)
            return false;
    }
    const bool hasDigits = p != digits;
    while (std::isspace(*p))
        ++p;
    // Text with no digits, as in "" or "0x", or with anything after the trailing blanks fails and
    // leaves value as it was.
    if (!hasDigits || *p != '\0')
        return false;
    value = static_cast<FXuint>(number);
    return true;
}

void FXTextFieldWB::setUnsigned(FXuint value)
{
    setText(formatUnsigned(value, base));
}

FXString FXTextFieldWB::formatUnsigned(FXuint value, FXint base)
{
    const int checked = CheckedBase(base);
    // 255 gives "0xFF" in base 16 and "255" in base 10, and parseUnsigned reads either back.
    return (checked == 16 ? FXString("0x") : FXString()) + FXStringVal(value, checked).upper();
}

long FXTextFieldWB::onVerify(FXObject* sender, FXSelector sel, void* ptr)
{
    if (!(options & TEXTFIELD_INTEGER))
        return FXTextField::onVerify(sender, sel, ptr);
    // Stores 10 into base when it is neither 10 nor 16, as CheckedBase reads it elsewhere.
    if (base != 16 && base != 10)
        base = 10;
    // A nonzero result refuses the edit.
    return isNumberText(static_cast<const char*>(ptr), base) ? 0 : 1;
}

long FXTextFieldWB::onCmdSetIntValue(FXObject*, FXSelector, void* ptr)
{
    setText(formatInt(*static_cast<FXint*>(ptr), base));
    return 1;
}

long FXTextFieldWB::onCmdSetRealValue(FXObject*, FXSelector, void* ptr)
{
    // Base as the count of significant digits, exponent only when needed.
    setText(FXStringVal(*static_cast<FXdouble*>(ptr), CheckedBase(base), 2));
    return 1;
}

long FXTextFieldWB::onCmdGetIntValue(FXObject*, FXSelector, void* ptr)
{
    *static_cast<FXint*>(ptr) = parseInt(getText(), base);
    return 1;
}

long FXTextFieldWB::onCmdGetRealValue(FXObject*, FXSelector, void* ptr)
{
    *static_cast<FXdouble*>(ptr) = static_cast<FXdouble>(std::strtoul(getText().text(), nullptr, CheckedBase(base)));
    return 1;
}
