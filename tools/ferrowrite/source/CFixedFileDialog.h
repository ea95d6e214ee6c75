#pragma once

#include <fx.h>

// The toolkit's file dialog at a fixed 500 x 300: the toolkit would take the size
// it stored last, and a damaged store can put the dialog off the screen.
class CFixedFileDialog : public FX::FXFileDialog
{
    FXDECLARE(CFixedFileDialog)

public:
    CFixedFileDialog(FX::FXWindow* owner, const FX::FXString& title);

    void create() override;

protected:
    CFixedFileDialog() = default;
};
