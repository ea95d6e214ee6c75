#pragma once

#include <fx.h>

class CDigitalIO;

// The modal "Digital IO settings": the digital I/O panel for the SPI gateway
// at the application's address, with buttons to read the inputs and outputs
// and to write the outputs.
class CDigitalWindow : public FX::FXDialogBox
{
    FXDECLARE(CDigitalWindow)

public:
    explicit CDigitalWindow(FX::FXWindow* owner);
    ~CDigitalWindow() override;

    CDigitalIO* GetPanel() const { return m_pPanel; }

protected:
    CDigitalWindow() = default;

private:
    CDigitalIO* m_pPanel = nullptr;
};
