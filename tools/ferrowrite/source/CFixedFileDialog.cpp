#include "CFixedFileDialog.h"

using namespace FX;

FXIMPLEMENT(CFixedFileDialog, FXFileDialog, nullptr, 0)

namespace
{
constexpr FXint kWidth = 500;
constexpr FXint kHeight = 300;
} // namespace

CFixedFileDialog::CFixedFileDialog(FXWindow* owner, const FXString& title)
    : FXFileDialog(owner, title, 0, 0, 0, kWidth, kHeight)
{
}

void CFixedFileDialog::create()
{
    // The toolkit reads the stored size as it creates the dialog.
    FXFileDialog::create();
    resize(kWidth, kHeight);
}
