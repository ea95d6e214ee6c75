#pragma once

#include <fx.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "CCalibrationDialog.h"
#include "CNexbridClientDIOCheck.h"

class CDigitalIOReadThread;
class FXMessageChannel;

// A panel for a gateway's digital inputs and outputs and, for the analog
// device type (7), its four analog registers with a two-point calibration
// each (kept in the registry, section "FXLinear"). The owner sends it the
// read and write commands; it can also read periodically on a thread of its
// own. The panel itself is an empty packer: its widgets go into the parent
// composite after it.
class CDigitalIO : public FX::FXPacker
{
    FXDECLARE(CDigitalIO)

public:
    enum
    {
        ID_READ_DIGITAL = FX::FXPacker::ID_LAST,
        ID_WRITE_DIGITAL,
        ID_READ_ANALOG,
        ID_START_READING,
        ID_REGISTER_SETTINGS,
        ID_REGISTER_SETTINGS_LAST = ID_REGISTER_SETTINGS + 3,
        ID_READ_TICK,
        ID_LAST
    };

    static constexpr int kRegisters = 4;
    static constexpr int kClientTimeoutMs = 1500;
    static constexpr int kAnalogDeviceType = 7;

    // Keeps an address that reached a gateway (the owner's setting).
    using AddressStore = std::function<void(const char* address)>;

    // inputs and outputs: the number of buttons, at most 32 each.
    CDigitalIO(FX::FXComposite* parent, const FX::FXString& address, int deviceType, int inputs, int outputs,
               bool addressEditable, AddressStore storeAddress = {});
    ~CDigitalIO() override;

    // Sends CLOSE and disconnects when connected; the next operation
    // connects and opens anew.
    void SetDevice(const FX::FXString& address, int deviceType);
    // "<address>/<type name>" and back.
    FX::FXString GetAddressAndType() const;
    void SetAddressAndType(const FX::FXString& text);
    void ShowAnalog(bool show);

    // Result codes of the device client library, 0 for success.
    int Connect();
    int ReadDigital();
    int WriteDigital();
    int ReadAnalog();

    void LoadCalibration();
    // Every register but those that fell back to the defaults when loaded and
    // were not edited since: their stored entries stay as they are.
    void SaveCalibration();
    // The line through (x1, y1) and (x2, y2) at x.
    static double Calibrate(float x, float x1, float y1, float x2, float y2);
    // An "Error" box with the code's text; nothing for 0.
    void ShowError(int code);

    const FX::FXString& GetAddress() const { return m_sAddress; }
    uint32_t GetInputMask() const { return m_uInputMask; }
    uint32_t GetOutputMask() const { return m_uOutputMask; }
    FX::FXToggleButton* GetInputButton(int bit) const { return m_oInputButtons.at(bit); }
    FX::FXToggleButton* GetOutputButton(int bit) const { return m_oOutputButtons.at(bit); }
    uint32_t GetRawValue(int index) const { return m_aRaw.at(index); }
    double GetCalibratedValue(int index) const { return m_aCalibrated.at(index); }
    const CalibrationPoints& GetCalibration(int index) const { return m_aCalibration.at(index); }
    bool IsReading() const { return m_poReadThread != nullptr; }

    long OnCmdReadDigital(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdWriteDigital(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdReadAnalog(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdStartReading(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdRegisterSettings(FX::FXObject*, FX::FXSelector, void*);
    long OnUpdReadWrite(FX::FXObject*, FX::FXSelector, void*);
    long OnUpdReadAnalog(FX::FXObject*, FX::FXSelector, void*);
    long OnReadTick(FX::FXObject*, FX::FXSelector, void*);

protected:
    CDigitalIO();

private:
    void BuildDigital(FX::FXComposite* parent, int inputs, int outputs);
    void BuildAnalog(FX::FXComposite* parent);
    // Runs one of the operations under the wait cursor and reports its failure.
    long RunCommand(int (CDigitalIO::*operation)());
    void ShowMasks();
    void ShowAnalogValues();

    CNexbridClientDIOCheck m_oClient{kClientTimeoutMs};
    AddressStore m_oStoreAddress;
    std::vector<FX::FXToggleButton*> m_oInputButtons;
    std::vector<FX::FXToggleButton*> m_oOutputButtons;
    uint32_t m_uInputMask = 0;
    uint32_t m_uOutputMask = 0;
    std::array<uint32_t, kRegisters> m_aRaw{};
    std::array<double, kRegisters> m_aCalibrated{};
    std::array<CalibrationPoints, kRegisters> m_aCalibration{};
    // Registers whose stored inputs were equal: they hold the defaults in
    // memory only.
    std::array<bool, kRegisters> m_aFallback{};
    FX::FXString m_sAddress;
    FX::FXString m_sTypeName;
    FX::FXDataTarget m_oAddressTarget;
    FX::FXDataTarget m_oTypeNameTarget;
    std::unique_ptr<FX::FXIcon> m_poOnIcon;
    std::unique_ptr<FX::FXIcon> m_poOffIcon;
    FX::FXTextField* m_pInputField = nullptr;
    FX::FXTextField* m_pOutputField = nullptr;
    std::array<FX::FXTextField*, kRegisters> m_aRawFields{};
    std::array<FX::FXTextField*, kRegisters> m_aCalibratedFields{};
    FX::FXComposite* m_pAnalogFrame = nullptr;
    // Declared before the thread, so that the thread, which posts into it,
    // is stopped first.
    std::unique_ptr<FXMessageChannel> m_poChannel;
    std::unique_ptr<CDigitalIOReadThread> m_poReadThread;
};
