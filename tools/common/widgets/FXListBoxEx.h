#pragma once

#include <fx.h>

#include <memory>
#include <vector>

// A drop-down list whose items carry a string key besides their text. A string data
// target bound to it reads and writes the key of the current item, so a setting keeps
// a stable key while the user sees a translated text.
class FXListBoxEx : public FX::FXListBox
{
    FXDECLARE(FXListBoxEx)

public:
    FXListBoxEx(FX::FXComposite* parent, FX::FXObject* target = nullptr, FX::FXSelector selector = 0,
                FX::FXuint options = FX::FRAME_SUNKEN | FX::FRAME_THICK | FX::LISTBOX_NORMAL, FX::FXint x = 0,
                FX::FXint y = 0, FX::FXint w = 0, FX::FXint h = 0, FX::FXint pl = FX::DEFAULT_PAD,
                FX::FXint pr = FX::DEFAULT_PAD, FX::FXint pt = FX::DEFAULT_PAD, FX::FXint pb = FX::DEFAULT_PAD);
    ~FXListBoxEx() override;

    // Appends an item without icon and without notifying the target; returns its index.
    FX::FXint appendItem(const FX::FXString& text, const FX::FXString& key);
    // Removes every item with its key.
    void clearItems();

    // "" when there is no current item.
    FX::FXString getCurrentKey() const;
    // The current item when its key matches, else the first matching item; -1 for none.
    FX::FXint findKey(const FX::FXString& key) const;

    // Wide enough for the longest item beside the arrow, and at least the minimum width.
    FX::FXint getDefaultWidth() override;
    void setMinimumWidth(FX::FXint width);

    long onCmdGetStringValue(FX::FXObject*, FX::FXSelector, void*);
    long onCmdSetStringValue(FX::FXObject*, FX::FXSelector, void*);

protected:
    FXListBoxEx() = default;

private:
    const FX::FXString* keyOf(FX::FXint index) const;

    // Owns the keys that the items' data pointers refer to.
    std::vector<std::unique_ptr<FX::FXString>> keys;
    FX::FXint minimumWidth = 0;
};
