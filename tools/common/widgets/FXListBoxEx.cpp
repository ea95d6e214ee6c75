/*
 * Gives each list-box item a string key: appendItem keeps the key in an owned vector and hands its
 * address to the item as data, keyOf reads it back, and the string-value handlers let a data
 * target get or set the current item by key. getDefaultWidth widens the box so that its longest
 * item fits beside the arrow.
 */
#include "FXListBoxEx.h"

#include <algorithm>

using namespace FX;

FXDEFMAP(FXListBoxEx)
FXListBoxExMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE, FXListBoxEx::onCmdGetStringValue),
    FXMAPFUNC(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE, FXListBoxEx::onCmdSetStringValue),
};

FXIMPLEMENT(FXListBoxEx, FXListBox, FXListBoxExMap, ARRAYNUMBER(FXListBoxExMap))

FXListBoxEx::FXListBoxEx(FXComposite* parent, FXObject* target, FXSelector selector, FXuint options, FXint x, FXint y,
                         FXint w, FXint h, FXint pl, FXint pr, FXint pt, FXint pb)
    : FXListBox(parent, target, selector, options, x, y, w, h, pl, pr, pt, pb)
{
}

// The base destructor frees only the items; the keys go with this object.
FXListBoxEx::~FXListBoxEx() = default;

FXint FXListBoxEx::appendItem(const FXString& text, const FXString& key)
{
    // The key is stored first, and unique_ptr keeps its address steady when the vector grows.
    keys.push_back(std::make_unique<FXString>(key));
    return FXListBox::appendItem(text, nullptr, keys.back().get());
}

void FXListBoxEx::clearItems()
{
    // The items go before the keys they point at.
    FXListBox::clearItems();
    keys.clear();
}

FXint FXListBoxEx::getDefaultWidth()
{
    // The toolkit measures the longest item without the arrow beside it, so a
    // long item runs under the arrow.
    FXint widest = 0;
    for (FXint i = 0; i < getNumItems(); ++i)
        widest = std::max(widest, field->getFont()->getTextWidth(getItemText(i)));
    const FXint fieldWidth = widest + field->getPadLeft() + field->getPadRight() + (field->getBorderWidth() << 1);
    const FXint needed = fieldWidth + button->getDefaultWidth() + padleft + padright + (border << 1);
    return std::max({FXListBox::getDefaultWidth(), needed, minimumWidth});
}

void FXListBoxEx::setMinimumWidth(FXint width)
{
    minimumWidth = width;
    recalc();
}

const FXString* FXListBoxEx::keyOf(FXint index) const
{
    // An index out of range, such as -1 for no current item, gives null.
    if (index < 0 || index >= getNumItems())
        return nullptr;
    return static_cast<const FXString*>(getItemData(index));
}

FXString FXListBoxEx::getCurrentKey() const
{
    const FXString* key = keyOf(getCurrentItem());
    return key ? *key : FXString();
}

FXint FXListBoxEx::findKey(const FXString& key) const
{
    const FXString* current = keyOf(getCurrentItem());
    // Checking the current item first keeps it chosen when several items share the key.
    if (current && *current == key)
        return getCurrentItem();
    for (FXint i = 0; i < getNumItems(); ++i)
    {
        const FXString* candidate = keyOf(i);
        if (candidate && *candidate == key)
            return i;
    }
    return -1;
}

long FXListBoxEx::onCmdGetStringValue(FXObject*, FXSelector, void* ptr)
{
    if (const FXString* key = keyOf(getCurrentItem()))
        *static_cast<FXString*>(ptr) = *key;
    // With no current item, the caller's string is left as it was.
    return 1;
}

long FXListBoxEx::onCmdSetStringValue(FXObject*, FXSelector, void* ptr)
{
    const FXint index = findKey(*static_cast<const FXString*>(ptr));
    // An unknown key keeps the current selection; FALSE leaves the target unnotified.
    if (index >= 0)
        setCurrentItem(index, FALSE);
    return 1;
}
