/*
 * Builds the modal digital I/O dialog around a CDigitalIO panel opened on the application's stored
 * IP address. The panel's callback writes the address it reached back into the application. The
 * Write and Read buttons send their commands straight to the panel, while Close cancels the
 * dialog.
 */
#include "CDigitalWindow.h"

#include "CDigitalIO.h"
#include "CSpiApp.h"

#include <libintl.h>

using namespace FX;

FXIMPLEMENT(CDigitalWindow, FXDialogBox, nullptr, 0)

namespace
{
constexpr int kSpiDeviceType = 3;
constexpr int kInputs = 4;
constexpr int kOutputs = 4;
} // namespace

CDigitalWindow::CDigitalWindow(FXWindow* owner)
    : FXDialogBox(owner, gettext("Digital IO settings"), DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 10, 10, 10, 10, 4, 4)
{
    CSpiApp& app = CSpiApp::Of(owner);
    const FXString address = app.GetIpAddress().c_str();
    FXVerticalFrame* frame = new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5);
    // The address the panel reports having reached replaces the application's stored address.
    m_pPanel = new CDigitalIO(frame, address, kSpiDeviceType, kInputs, kOutputs, true,
                              [&app](const char* reached) { app.SetIpAddress(reached); });

    new FXHorizontalSeparator(frame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* buttons = new FXHorizontalFrame(frame, LAYOUT_FILL_X | LAYOUT_BOTTOM, 0, 0, 0, 0, 0, 0, 0, 0);
    // Close is the default button and sends ID_CANCEL, so the dialog ends without accepting.
    new FXButton(buttons, gettext("&Close"), nullptr, this, ID_CANCEL,
                 BUTTON_INITIAL | BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT);
    new FXButton(buttons, gettext("&Write outputs"), nullptr, m_pPanel, CDigitalIO::ID_WRITE_DIGITAL,
                 FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT);
    new FXButton(buttons, gettext("&Read inputs/outputs"), nullptr, m_pPanel, CDigitalIO::ID_READ_DIGITAL,
                 FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT);
}

CDigitalWindow::~CDigitalWindow() = default;
