#pragma once

#include <fx.h>

#include "CErasePlan.h"
#include "IProgressDialog.h"
#include "ProgrammerJob.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CEEPromType;
class CSpiApp;
class FXListBoxEx;
class FXTextFieldWB;

// The values a programming operation needs (gateway address, memory type, erase type,
// read range, SPI parameters), shown and edited in one panel. The lists offer only what
// the selected memory type allows, and a value always follows the item its list shows,
// so what the panel shows is what an operation uses (an erase type other than automatic
// and full erase shows as "no erase", which is what it does, and is kept).
class CProgrammerInfo : public FX::FXPacker
{
    FXDECLARE(CProgrammerInfo)

public:
    enum
    {
        ID_DEVICE = FX::FXPacker::ID_LAST,
        ID_DEVICE_INFO,
        ID_ERASE_TYPE,
        ID_SIGNAL_LEVEL,
        ID_CLOCK_MODE,
        ID_CHECK_BAUDRATE,
        ID_NUMBER,
        ID_LAST
    };

    // The parent belongs to the Ferrowrite application (CSpiApp::Of).
    CProgrammerInfo(FX::FXComposite* parent, ProgrammerMode mode);
    ~CProgrammerInfo() override;

    void create() override;

    // Shows the name in the "Selected File" group, created on the first call; null does nothing.
    void ShowFileName(const char* name);

    std::string GetIpAddress() const { return m_sIpAddress.text(); }
    uint16_t GetPort() const { return static_cast<uint16_t>(m_nPort); }
    int GetBaudrate() const { return static_cast<int>(m_nBaudrate); }
    uint8_t GetSignalLevel() const { return static_cast<uint8_t>(m_nSignalLevel); }
    uint8_t GetVoltage() const { return static_cast<uint8_t>(m_nVoltage); }
    uint8_t GetClockMode() const { return static_cast<uint8_t>(m_nClockMode); }
    EraseType GetEraseType() const { return static_cast<EraseType>(m_nEraseType); }
    int GetFillValue() const { return static_cast<int>(m_nFillValue); }
    unsigned GetReadStart() const { return m_nReadStart; }
    unsigned GetReadEnd() const { return m_nReadEnd; }
    const std::string& GetDeviceName() const { return m_sDeviceName; }
    // The catalogue's record of the memory type name, borrowed; null when the catalogue
    // has no such type, which no operation may start with.
    const CEEPromType* GetSelectedDevice() const;
    // What the panel shows for a name that is not in the catalogue: "unknown", 16 bytes,
    // pages of 1 byte, one address byte, no erase command and no capability.
    static const CEEPromType& FallbackDevice();

    // The operation as the panel shows it, with the application's step time-out.
    ProgrammerJob GetJob() const;

    // Whether what the user typed may be used and stored: an address that a host can
    // have, and every enabled number field a number within its range. Otherwise one
    // "Input error" box names the first field that fails, which takes the focus.
    bool CheckInput();
    // The same for the address alone.
    bool CheckAddress();

    // Writes the values back to the application settings.
    void StoreSettings();

    // "Nexbrid Info" and "Check baudrate", which each open a connection to the gateway of
    // their own: off while a job has the gateway.
    void EnableGatewayTools(bool enable);

    long OnCmdDevice(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdDeviceInfo(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdEraseType(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdSignalLevel(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdClockMode(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdCheckBaudrate(FX::FXObject*, FX::FXSelector, void*);
    // A number field's text changed: its value follows when the text is a number in range.
    long OnNumberChanged(FX::FXObject*, FX::FXSelector, void*);

    // "24 bit/3 bytes"; counts beyond 4 show the bits only.
    static std::string AddressBytesText(unsigned addressBytes);

protected:
    CProgrammerInfo() = default;

private:
    FX::FXMatrix* AddGroup(FX::FXComposite* frame, const char* heading);
    void AddSpacer(FX::FXComposite* grid);
    void FillDeviceList();
    // The selected type, or the fallback type when the catalogue has none of its name.
    const CEEPromType& ShownDevice() const;
    void ShowDeviceProperties();
    void FillEraseTypeList();
    void FillClockModeList();
    void FillSignalLevelList();
    // Makes the item of value current, else keeps the first, and lets value follow the
    // item shown.
    static void SelectKey(FXListBoxEx* list, FX::FXint& value);
    void EnableFillValue(bool enable);
    // A number field bound to its text, as typed, rather than to its value: a value
    // field would take a text beyond its range wrapped round, and show it so.
    struct NumberField
    {
        // Whether the text is a number in the range; number is set then.
        bool Parse(FX::FXuint& number) const;

        FX::FXString text;
        FX::FXuint* value = nullptr;
        FX::FXint base = 16;
        // Names the field and its range.
        const char* rule = nullptr;
        FX::FXuint lowest = 0;
        FX::FXuint highest = 0;
        std::unique_ptr<FX::FXDataTarget> target;
        FXTextFieldWB* field = nullptr;
    };

    FXTextFieldWB* AddNumberField(FX::FXComposite* parent, FX::FXint columns, FX::FXuint& value, FX::FXint base,
                                  const char* rule, FX::FXuint lowest, FX::FXuint highest);
    // Sets a value that has a number field, and the text it shows.
    void SetNumber(FX::FXuint& value, FX::FXuint number);
    bool Refuse(FX::FXTextField* field, const std::string& text);

    CSpiApp* m_pApp = nullptr; // never null once built
    ProgrammerMode m_eMode = PROGRAMMER_MODE_READ;

    FX::FXString m_sIpAddress;
    FX::FXint m_nPort = 0;
    FX::FXuint m_nBaudrate = 0;
    FX::FXint m_nSignalLevel = 0;
    FX::FXint m_nVoltage = 0;
    FX::FXint m_nClockMode = 0;
    FX::FXint m_nEraseType = 0;
    FX::FXuint m_nFillValue = 255;
    FX::FXuint m_nReadStart = 0;
    FX::FXuint m_nReadEnd = 0;
    std::string m_sDeviceName;

    FX::FXDataTarget m_oIpAddressTarget;
    FX::FXDataTarget m_oVoltageTarget;

    FX::FXVerticalFrame* m_pFrame = nullptr;
    FX::FXTextField* m_pIpAddressField = nullptr;
    FX::FXButton* m_pDeviceInfoButton = nullptr;
    FX::FXButton* m_pCheckBaudrateButton = nullptr;
    FX::FXListBox* m_pDeviceList = nullptr;
    FX::FXTextField* m_pSizeField = nullptr;
    FX::FXTextField* m_pPageSizeField = nullptr;
    FX::FXTextField* m_pAddressBytesField = nullptr;
    FXListBoxEx* m_pEraseTypeList = nullptr;
    FX::FXLabel* m_pFillValueLabel = nullptr;
    FX::FXTextField* m_pFillValueField = nullptr;
    FX::FXTextField* m_pBaudrateField = nullptr;
    FX::FXTextField* m_pEffectiveBaudrateField = nullptr;
    FXListBoxEx* m_pSignalLevelList = nullptr;
    FXListBoxEx* m_pVoltageList = nullptr;
    FXListBoxEx* m_pClockModeList = nullptr;
    FX::FXTextField* m_pFileNameField = nullptr;
    // The first label of each group, aligned on creation.
    std::vector<FX::FXLabel*> m_oHeadLabels;
    std::vector<std::unique_ptr<NumberField>> m_oNumberFields;
};
