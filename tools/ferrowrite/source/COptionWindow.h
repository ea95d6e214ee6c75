#pragma once

#include <fx.h>

#include <optional>

class CSpiApp;
class FXListBoxEx;

// The modal "Program options": language, bytes per hex-dump line and the SPI
// device time-out. The caller runs it and calls Apply only when it was
// accepted; "&Accept" is refused while the time-out is no usable number.
class COptionWindow : public FX::FXDialogBox
{
    FXDECLARE(COptionWindow)

public:
    explicit COptionWindow(FX::FXWindow* owner);
    ~COptionWindow() override;

    // Writes the three settings; a language change is announced in an "Info"
    // box. A time-out that is no usable number keeps the stored one.
    void Apply();

    // Leading blanks, an optional sign and the digits up to the first other
    // character, as a time-out in milliseconds: nothing when there are no
    // digits or the value is not from 1 to INT_MAX.
    static std::optional<int> ParseDeviceTimeout(const char* text);

    long OnCmdAccept(FX::FXObject*, FX::FXSelector, void*);

protected:
    COptionWindow() = default;

private:
    // Heading, separator and a row holding the label; the widget goes into
    // the row. The texts come translated.
    FX::FXHorizontalFrame* AddGroup(FX::FXComposite* parent, const char* heading, const char* label);
    const char* SelectedLanguage() const;
    int SelectedBytesPerLine() const;

    CSpiApp* m_pApp = nullptr; // never null once built
    FX::FXListBox* m_pLanguage = nullptr;
    FXListBoxEx* m_pBytesPerLine = nullptr;
    FX::FXTextField* m_pDeviceTimeout = nullptr;
};
