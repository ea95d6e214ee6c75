/*
 * Builds a dialog of read-only fields for a gateway's device type, MAC address, and hardware and
 * firmware versions, each field bound through an FXDataTarget to an FXString member. The
 * constructor lays out the fields, and then FillTexts asks the client for INFO once and writes
 * those members. ShowDeviceInfo connects and opens the client, builds the box, shows either it or
 * an error box depending on the INFO result, and then closes the client.
 */
#include "CNexbridInfoBox.h"

#include "CNexbridClient.h"
#include "OrvStrings.h"
#include "FXMessageBoxEx.h"

#include <libintl.h>

using namespace FX;

FXIMPLEMENT(CNexbridInfoBox, FXDialogBox, nullptr, 0)

namespace
{
constexpr uint32_t kKvtMxHardware = 0xAABBCCDD;

// One byte of version as a decimal number; 0x010203 with shift 16 gives "1".
std::string VersionPart(uint32_t version, int shift)
{
    return std::to_string((version >> shift) & 0xFF);
}
} // namespace

// Each data target is built from a string member that the header declares before it, so the string
// already exists.
CNexbridInfoBox::CNexbridInfoBox(CNexbridClient* client, FXWindow* owner)
    : FXDialogBox(owner, gettext("Nexbrid device info"), DECOR_TITLE | DECOR_BORDER, 0, 0, 0, 0, 10, 10, 10, 10, 4, 4),
      m_pClient(client), m_oHardwareTarget(m_sHardware), m_oFirmwareTarget(m_sFirmware), m_oMacTarget(m_sMac),
      m_oDeviceTypeTarget(m_sDeviceType)
{
    FXVerticalFrame* frame = new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y);
    new FXLabel(frame, gettext("device info"));
    new FXHorizontalSeparator(frame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXMatrix* identity = new FXMatrix(frame, 2, MATRIX_BY_COLUMNS);
    AddField(identity, "device type", 17, m_oDeviceTypeTarget);
    AddField(identity, "MAC address", 17, m_oMacTarget);
    new FXLabel(frame, gettext("versions"));
    new FXHorizontalSeparator(frame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXMatrix* versions = new FXMatrix(frame, 2, MATRIX_BY_COLUMNS);
    AddField(versions, "hardware version", 10, m_oHardwareTarget);
    AddField(versions, "firmware version", 10, m_oFirmwareTarget);
    new FXHorizontalSeparator(frame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* buttons = new FXHorizontalFrame(frame, LAYOUT_FILL_X | LAYOUT_SIDE_BOTTOM);
    new FXButton(buttons, gettext("&Close"), nullptr, this, ID_ACCEPT,
                 BUTTON_INITIAL | BUTTON_DEFAULT | FRAME_RAISED | FRAME_THICK | LAYOUT_RIGHT);
    FillTexts();
}

FXTextField* CNexbridInfoBox::AddField(FXComposite* grid, const char* label, int columns, FXDataTarget& target)
{
    new FXLabel(grid, gettext(label));
    // The field shows whatever the target's string holds.
    FXTextField* field = new FXTextField(grid, columns, &target, FXDataTarget::ID_VALUE,
                                         TEXTFIELD_READONLY | FRAME_SUNKEN | FRAME_THICK);
    field->disable();
    return field;
}

void CNexbridInfoBox::FillTexts()
{
    // With no client or no connection the fields stay empty and the INFO result stays 0.
    if (!m_pClient || !m_pClient->IsConnected())
        return;
    // This is set before INFO so that the client's type shows even when INFO fails.
    m_sDeviceType = DeviceTypeToText(m_pClient->GetDeviceType()).c_str();
    NexbridDeviceInfo info;
    m_iInfoResult = m_pClient->Info(&info);
    if (m_iInfoResult != 0)
        return;
    m_sDeviceType = DeviceTypeToText(info.GetDeviceType()).c_str();
    m_sHardware = HardwareVersionText(info.GetHardwareVersion()).c_str();
    m_sFirmware = FirmwareVersionText(info.GetFirmwareVersion()).c_str();
    m_sMac = MacAddressText(info.GetMacAddress()).c_str();
}

std::string CNexbridInfoBox::HardwareVersionText(uint32_t version)
{
    if (version == kKvtMxHardware)
        return "KVT-MX";
    // 0x01020B gives "1.2.B" (major 1, and revision 11 is 'A'+1), while 0x02020B gives "2.2.11";
    // major 1 with a revision of 36 or more falls back to the number.
    const unsigned revision = version & 0xFF;
    std::string text = VersionPart(version, 16) + "." + VersionPart(version, 8) + ".";
    // Major version 1 counts its revisions as single characters: 0-9, then A-Z.
    if (((version >> 16) & 0xFF) == 1 && revision < 36)
        return text + static_cast<char>(revision < 10 ? '0' + revision : 'A' + revision - 10);
    return text + std::to_string(revision);
}

std::string CNexbridInfoBox::FirmwareVersionText(uint32_t version)
{
    // The top byte is not shown: 0x01020304 gives "2.3.4".
    return VersionPart(version, 16) + "." + VersionPart(version, 8) + "." + VersionPart(version, 0);
}

std::string CNexbridInfoBox::MacAddressText(const uint8_t* mac)
{
    // Characters 6 to 23 of the dump line: the blank after the offset, then the bytes.
    return HexDumpLine(mac, static_cast<int>(NexbridDeviceInfo::MacSize), 0).substr(6, 18);
}

void CNexbridInfoBox::ShowDeviceInfo(CNexbridClient* client, const char* address, FXWindow* owner)
{
    if (!client)
        return;
    const auto showError = [owner](int result)
    { FXMessageBoxEx::error(owner, MBOX_OK, gettext("Error"), CNexbridClient::GetErrorText(result).c_str()); };
    // A failed connect or open returns before any box is built and without calling Close.
    const int result = client->ConnectAndOpen(address);
    if (result != 0)
    {
        showError(result);
        return;
    }
    // Its constructor has already run the INFO request, so the result is known before anything is
    // shown.
    CNexbridInfoBox box(client, owner);
    // A box of empty fields would hide why they are empty.
    if (box.GetInfoResult() != 0)
        showError(box.GetInfoResult());
    else
        box.execute(PLACEMENT_OWNER);
    client->Close();
}
