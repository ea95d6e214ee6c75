#pragma once

#include <fx.h>

#include <cstdint>
#include <string>

class CNexbridClient;

// Shows who the gateway is: device type, MAC address, hardware and firmware version.
class CNexbridInfoBox : public FX::FXDialogBox
{
    FXDECLARE(CNexbridInfoBox)

public:
    // client: connected and opened by the caller, or null; asked for INFO once.
    CNexbridInfoBox(CNexbridClient* client, FX::FXWindow* owner);

    // Connects client to address (default port), opens the gateway and shows the box
    // modally; a failure of either step, or of the INFO request, is shown in an error box
    // instead. The connection is left to the client's owner.
    static void ShowDeviceInfo(CNexbridClient* client, const char* address, FX::FXWindow* owner);

    // "major.minor.revision" from bits 16-23, 8-15 and 0-7; major 1 shows the revision as
    // one digit or letter (10 is A), "KVT-MX" stands for 0xAABBCCDD.
    static std::string HardwareVersionText(uint32_t version);
    static std::string FirmwareVersionText(uint32_t version);
    // " 00 0a 3f 12 34 56": a blank before each of the six bytes.
    static std::string MacAddressText(const uint8_t* mac);

    const FX::FXString& GetDeviceTypeText() const { return m_sDeviceType; }
    const FX::FXString& GetMacText() const { return m_sMac; }
    const FX::FXString& GetHardwareText() const { return m_sHardware; }
    const FX::FXString& GetFirmwareText() const { return m_sFirmware; }
    // The result of the INFO request; the texts but the client's type stay empty unless 0.
    int GetInfoResult() const { return m_iInfoResult; }

protected:
    CNexbridInfoBox() = default;

private:
    void FillTexts();
    FX::FXTextField* AddField(FX::FXComposite* grid, const char* label, int columns, FX::FXDataTarget& target);

    CNexbridClient* m_pClient = nullptr;
    int m_iInfoResult = 0;
    FX::FXString m_sHardware;
    FX::FXString m_sFirmware;
    FX::FXString m_sMac;
    FX::FXString m_sDeviceType;
    FX::FXDataTarget m_oHardwareTarget;
    FX::FXDataTarget m_oFirmwareTarget;
    FX::FXDataTarget m_oMacTarget;
    FX::FXDataTarget m_oDeviceTypeTarget;
};
