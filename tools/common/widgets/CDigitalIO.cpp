/*
 * Builds and drives a panel for one gateway's digital inputs and outputs and, for device type 7,
 * four analog registers. Commands go through RunCommand, which calls Connect, ReadDigital,
 * WriteDigital or ReadAnalog under a wait cursor. Connect reconnects lazily whenever the address
 * changed or the link was dropped. Results land in the masks and raw/calibrated arrays, and
 * ShowMasks or ShowAnalogValues copy them into the widgets. Periodic reading runs a thread that
 * posts ID_READ_TICK through the message channel. Calibration points are loaded from the registry
 * once and written back after an edit.
 */
#include "CDigitalIO.h"

#include "CDigitalIOReadThread.h"
#include "COrvTrace.h"
#include "FXMessageChannel.h"
#include "FXTextFieldWB.h"
#include "FXMessageBoxEx.h"

#include <libintl.h>

#include <algorithm>
#include <cmath>

using namespace FX;

FXDEFMAP(CDigitalIO)
CDigitalIOMap[] = {
    FXMAPFUNC(SEL_COMMAND, CDigitalIO::ID_READ_DIGITAL, CDigitalIO::OnCmdReadDigital),
    FXMAPFUNC(SEL_COMMAND, CDigitalIO::ID_WRITE_DIGITAL, CDigitalIO::OnCmdWriteDigital),
    FXMAPFUNC(SEL_COMMAND, CDigitalIO::ID_READ_ANALOG, CDigitalIO::OnCmdReadAnalog),
    FXMAPFUNC(SEL_COMMAND, CDigitalIO::ID_START_READING, CDigitalIO::OnCmdStartReading),
    FXMAPFUNCS(SEL_COMMAND, CDigitalIO::ID_REGISTER_SETTINGS, CDigitalIO::ID_REGISTER_SETTINGS_LAST,
               CDigitalIO::OnCmdRegisterSettings),
    FXMAPFUNCS(SEL_UPDATE, CDigitalIO::ID_READ_DIGITAL, CDigitalIO::ID_WRITE_DIGITAL, CDigitalIO::OnUpdReadWrite),
    FXMAPFUNC(SEL_UPDATE, CDigitalIO::ID_READ_ANALOG, CDigitalIO::OnUpdReadAnalog),
    FXMAPFUNC(SEL_IO_READ, CDigitalIO::ID_READ_TICK, CDigitalIO::OnReadTick),
};

FXIMPLEMENT(CDigitalIO, FXPacker, CDigitalIOMap, ARRAYNUMBER(CDigitalIOMap))

namespace
{
// Masks are uint32_t, so a row can have at most one button per bit.
constexpr int kMaxBits = 32;
constexpr int kDefaultPeriodMs = 1000;
constexpr int kMinPeriodMs = 5;
constexpr int kMaxPeriodMs = 30000;
constexpr const char* kCalibrationSection = "FXLinear";
constexpr int kIconSize = 16;
constexpr int kAddressLabelWidth = 120;
const FXColor kTransparent = FXRGB(192, 192, 192);

// A round lamp in the given colour, drawn rather than stored.
std::unique_ptr<FXIcon> MakeLampIcon(FXApp* app, FXColor light)
{
    // The icon is filled pixel by pixel below, so no image data is passed; kTransparent marks the
    // pixels outside the lamp.
    auto icon = std::make_unique<FXIcon>(app, nullptr, kTransparent, IMAGE_OWNED | IMAGE_ALPHACOLOR | IMAGE_KEEP,
                                         kIconSize, kIconSize);
    const double centre = (kIconSize - 1) / 2.0;
    for (int y = 0; y < kIconSize; ++y)
        for (int x = 0; x < kIconSize; ++x)
        {
            const double distance = std::hypot(x - centre, y - centre);
            FXColor colour = kTransparent;
            // Within radius 5 the lamp is lit; pixels (5..6, 5..6) form a white highlight. A dark
            // rim runs out to radius 6.3, and the corners stay transparent.
            if (distance <= 5.0)
                colour = (x == 5 || x == 6) && (y == 5 || y == 6) ? FXRGB(255, 255, 255) : light;
            else if (distance <= 6.3)
                colour = FXRGB(40, 40, 48);
            icon->setPixel(x, y, colour);
        }
    return icon;
}

FXString HexText(uint32_t value)
{
    return FXStringFormat("0x%X", value);
}

FXTextField* AddDisplayField(FXComposite* parent, int columns, bool hex)
{
    FXTextField* field =
        hex ? new FXTextFieldWB(parent, columns, nullptr, 0,
                                TEXTFIELD_INTEGER | TEXTFIELD_READONLY | FRAME_SUNKEN | FRAME_THICK)
            : new FXTextField(parent, columns, nullptr, 0, TEXTFIELD_READONLY | FRAME_SUNKEN | FRAME_THICK);
    field->disable();
    return field;
}

void AddEmptyCells(FXComposite* parent, int count)
{
    for (int i = 0; i < count; ++i)
        new FXFrame(parent, 0);
}

FXString CalibrationKey(int index, const char* point)
{
    // Index is 0-based but the key is 1-based: register 0, point "X1" gives "FX1-X1".
    return FXStringFormat("FX%ld-%s", static_cast<long>(index + 1), point);
}
} // namespace

CDigitalIO::CDigitalIO() = default;

// The widgets below are created in parent, not in this packer, so they follow the panel in the
// parent's layout.
CDigitalIO::CDigitalIO(FXComposite* parent, const FXString& address, int deviceType, int inputs, int outputs,
                       bool addressEditable, AddressStore storeAddress)
    : FXPacker(parent, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 4), m_oStoreAddress(std::move(storeAddress)),
      m_oAddressTarget(m_sAddress), m_oTypeNameTarget(m_sTypeName),
      m_poOnIcon(MakeLampIcon(getApp(), FXRGB(48, 200, 64))), m_poOffIcon(MakeLampIcon(getApp(), FXRGB(96, 96, 96)))
{
    // At this point m_pAnalogFrame is still null, so SetDevice's ShowAnalog call returns early;
    // that is why ShowAnalog is called again once BuildAnalog has run.
    SetDevice(address, deviceType);
    LoadCalibration();

    new FXLabel(parent, gettext("device settings"), nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X);
    new FXHorizontalSeparator(parent, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXMatrix* device = new FXMatrix(parent, 5, MATRIX_BY_COLUMNS);
    new FXLabel(device, gettext("network address:"), nullptr, JUSTIFY_LEFT | LAYOUT_CENTER_Y | LAYOUT_FIX_WIDTH, 0, 0,
                kAddressLabelWidth, 0);
    FXTextField* addressField =
        new FXTextField(device, 16, &m_oAddressTarget, FXDataTarget::ID_VALUE, TEXTFIELD_NORMAL);
    if (!addressEditable)
        addressField->disable();
    new FXLabel(device, gettext("device type"), nullptr, JUSTIFY_LEFT | LAYOUT_CENTER_Y);
    FXTextField* typeField = new FXTextField(device, 16, &m_oTypeNameTarget, FXDataTarget::ID_VALUE,
                                             TEXTFIELD_READONLY | FRAME_SUNKEN | FRAME_THICK);
    typeField->disable();

    BuildDigital(parent, std::clamp(inputs, 0, kMaxBits), std::clamp(outputs, 0, kMaxBits));
    BuildAnalog(parent);
    ShowAnalog(m_oClient.GetDeviceType() == kAnalogDeviceType);
    ShowMasks();
    ShowAnalogValues();
    // The channel is created last; the read thread built in OnCmdStartReading posts its ticks
    // through it.
    m_poChannel = std::make_unique<FXMessageChannel>(getApp());
}

CDigitalIO::~CDigitalIO()
{
    // The thread is stopped before the client is closed, so no tick can use the connection while
    // it goes down.
    m_poReadThread.reset();
    if (m_oClient.IsConnected())
        m_oClient.Close();
}

void CDigitalIO::BuildDigital(FXComposite* parent, int inputs, int outputs)
{
    new FXLabel(parent, gettext("digital io registers"), nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X);
    new FXHorizontalSeparator(parent, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    // The grid is as wide as the longer row plus two columns for the row label and the hex field.
    // For example, 8 inputs and 4 outputs give a 10-column matrix.
    const int columns = std::max(inputs, outputs);
    FXMatrix* grid = new FXMatrix(parent, columns + 2, MATRIX_BY_COLUMNS);
    AddEmptyCells(grid, 2);
    for (int column = 1; column <= columns; ++column)
        new FXLabel(grid, FXStringVal(column), nullptr, JUSTIFY_CENTER_X | LAYOUT_CENTER_X);

    // Each row is padded with empty cells up to columns, so the next row starts in column 0 of the
    // matrix.
    const auto addRow = [&](const char* label, int count, FXTextField*& field, std::vector<FXToggleButton*>& buttons)
    {
        new FXLabel(grid, label, nullptr, JUSTIFY_LEFT | LAYOUT_CENTER_Y);
        field = AddDisplayField(grid, 7, true);
        for (int bit = 0; bit < count; ++bit)
            buttons.push_back(new FXToggleButton(grid, "off", "on", m_poOffIcon.get(), m_poOnIcon.get(), nullptr, 0,
                                                 TOGGLEBUTTON_NORMAL | ICON_BEFORE_TEXT | FRAME_RAISED | FRAME_THICK));
        AddEmptyCells(grid, columns - count);
    };
    addRow(gettext("inputs"), inputs, m_pInputField, m_oInputButtons);
    addRow(gettext("outputs"), outputs, m_pOutputField, m_oOutputButtons);
}

void CDigitalIO::BuildAnalog(FXComposite* parent)
{
    m_pAnalogFrame = new FXVerticalFrame(parent, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0);
    new FXLabel(m_pAnalogFrame, gettext("analog input registers"), nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X);
    new FXHorizontalSeparator(m_pAnalogFrame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    // Two rows of four pairs: the first holds each "AR" label with its raw hex field, the second
    // each "FX" button with its calibrated field. Button r sends ID_REGISTER_SETTINGS + r.
    FXMatrix* grid = new FXMatrix(m_pAnalogFrame, 2 * kRegisters, MATRIX_BY_COLUMNS);
    for (int r = 0; r < kRegisters; ++r)
    {
        new FXLabel(grid, FXStringFormat("AR%d", r), nullptr, JUSTIFY_LEFT | LAYOUT_CENTER_Y);
        m_aRawFields[r] = AddDisplayField(grid, 10, true);
    }
    for (int r = 0; r < kRegisters; ++r)
    {
        new FXButton(grid, "FX", nullptr, this, ID_REGISTER_SETTINGS + r, BUTTON_NORMAL);
        m_aCalibratedFields[r] = AddDisplayField(grid, 10, false);
    }
}

void CDigitalIO::SetDevice(const FXString& address, int deviceType)
{
    m_sAddress = address;
    // Closed at the gateway, the connection is no use any more; the next
    // operation connects and opens anew, on the port of the new type.
    if (m_oClient.IsConnected())
    {
        m_oClient.Close();
        m_oClient.Disconnect();
    }
    m_oClient.SetDeviceType(deviceType);
    m_sTypeName = m_oClient.GetDeviceTypeName().c_str();
    ShowAnalog(m_oClient.GetDeviceType() == kAnalogDeviceType);
}

FXString CDigitalIO::GetAddressAndType() const
{
    return m_sAddress + "/" + m_oClient.GetDeviceTypeName().c_str();
}

void CDigitalIO::SetAddressAndType(const FXString& text)
{
    // Without a slash the whole text is the address and the type name is empty; everything after
    // the first slash is the type name.
    const FXint slash = text.find('/');
    const FXString address = slash < 0 ? text : text.left(slash);
    const FXString typeName = slash < 0 ? FXString() : text.mid(slash + 1, text.length());
    SetDevice(address, CNexbridClientDIOCheck::DeviceTypeOfName(typeName.text()));
}

void CDigitalIO::ShowAnalog(bool show)
{
    if (m_pAnalogFrame == nullptr)
        return;
    show ? m_pAnalogFrame->show() : m_pAnalogFrame->hide();
    m_pAnalogFrame->recalc();
    getParent()->recalc();
}

int CDigitalIO::Connect()
{
    const std::string address = m_sAddress.text();
    // A connection to a different address is closed and dropped before a new one is made.
    if (m_oClient.IsConnected() && m_oClient.GetAddress() != address)
    {
        m_oClient.Close();
        m_oClient.Disconnect();
    }
    if (m_oClient.IsConnected())
        return 0;
    COrvTrace& trace = GetGlobalTrace();
    if (COrvTraceServer* server = trace.IsEnabled(TRACE_DEBUG))
    {
        std::ostringstream text;
        text << "Network client fuer Nexbrid wird gestartet, IP=" << address << ", Type=" << m_oClient.GetDeviceType()
             << ORV_TRACE_LOCATION;
        trace.Write(TRACE_DEBUG, text, server);
    }
    // A failed connect is followed by Disconnect, so IsConnected is false and the next call tries
    // again.
    int result = m_oClient.Connect(address.c_str(), 0);
    if (result != 0)
    {
        m_oClient.Disconnect();
        return result;
    }
    result = m_oClient.Open();
    // The address is stored as soon as the gateway was reached, even if Open then fails.
    if (m_oStoreAddress)
        m_oStoreAddress(address.c_str());
    // A gateway that refused to open is asked again by the next operation.
    if (result != 0)
        m_oClient.Disconnect();
    return result;
}

int CDigitalIO::ReadDigital()
{
    uint32_t inputs = 0;
    uint32_t outputs = 0;
    int result = Connect();
    if (result == 0)
        result = m_oClient.ReadDigital(&inputs, &outputs);
    // On any failure both masks show 0 rather than stale values.
    m_uInputMask = result == 0 ? inputs : 0;
    m_uOutputMask = result == 0 ? outputs : 0;
    ShowMasks();
    return result;
}

int CDigitalIO::WriteDigital()
{
    const int result = Connect();
    if (result != 0)
        return result;
    uint32_t bits = 0;
    // Button i sets bit i; bits above the number of output buttons are always sent as 0.
    for (size_t bit = 0; bit < m_oOutputButtons.size(); ++bit)
        if (m_oOutputButtons[bit]->getState())
            bits |= 1u << bit;
    return m_oClient.WriteDigital(bits);
}

int CDigitalIO::ReadAnalog()
{
    std::vector<uint32_t> values;
    int result = Connect();
    if (result == 0)
        result = m_oClient.ReadAnalog(values);
    // On failure every register reads 0. resize also fills with 0 any registers missing from a
    // short reply, so values[r] is valid for all four.
    if (result != 0)
        values.clear();
    values.resize(kRegisters, 0);
    for (int r = 0; r < kRegisters; ++r)
    {
        const CalibrationPoints& points = m_aCalibration[r];
        m_aRaw[r] = values[r];
        // A raw 0 still goes through the line, so with the default points it shows as -25, not 0.
        m_aCalibrated[r] = Calibrate(static_cast<float>(values[r]), static_cast<float>(points.x1), points.y1,
                                     static_cast<float>(points.x2), points.y2);
    }
    ShowAnalogValues();
    return result;
}

void CDigitalIO::ShowMasks()
{
    m_pInputField->setText(HexText(m_uInputMask));
    m_pOutputField->setText(HexText(m_uOutputMask));
    for (size_t bit = 0; bit < m_oInputButtons.size(); ++bit)
        m_oInputButtons[bit]->setState((m_uInputMask >> bit) & 1);
    for (size_t bit = 0; bit < m_oOutputButtons.size(); ++bit)
        m_oOutputButtons[bit]->setState((m_uOutputMask >> bit) & 1);
}

void CDigitalIO::ShowAnalogValues()
{
    for (int r = 0; r < kRegisters; ++r)
    {
        m_aRawFields[r]->setText(HexText(m_aRaw[r]));
        m_aCalibratedFields[r]->setText(FXStringVal(m_aCalibrated[r]));
    }
}

// The result is y1 + (y2 - y1)(x - x1)/(x2 - x1), split into two terms. With the defaults and x =
// 38400: d = 100, n = 51200, the first term is 75, the offset is -25, giving 50. x2 must differ
// from x1, which LoadCalibration and the dialog's OK handler ensure.
double CDigitalIO::Calibrate(float x, float x1, float y1, float x2, float y2)
{
    const float d = y2 - y1;
    const float n = x2 - x1;
    const float slope = d * x / n;
    const float offset = y1 - d * x1 / n;
    return static_cast<double>(slope) + static_cast<double>(offset);
}

void CDigitalIO::LoadCalibration()
{
    FXRegistry& registry = getApp()->reg();
    const CalibrationPoints defaults;
    for (int r = 0; r < kRegisters; ++r)
    {
        CalibrationPoints& points = m_aCalibration[r];
        // Entries that are absent read as the CalibrationPoints defaults.
        points.x1 = registry.readIntEntry(kCalibrationSection, CalibrationKey(r, "X1").text(), defaults.x1);
        points.y1 = static_cast<float>(
            registry.readRealEntry(kCalibrationSection, CalibrationKey(r, "Y1").text(), defaults.y1));
        points.x2 = registry.readIntEntry(kCalibrationSection, CalibrationKey(r, "X2").text(), defaults.x2);
        points.y2 = static_cast<float>(
            registry.readRealEntry(kCalibrationSection, CalibrationKey(r, "Y2").text(), defaults.y2));
        // Equal inputs give no line; such a register counts as never set.
        m_aFallback[r] = points.x1 == points.x2;
        if (m_aFallback[r])
            points = defaults;
    }
}

void CDigitalIO::SaveCalibration()
{
    FXRegistry& registry = getApp()->reg();
    for (int r = 0; r < kRegisters; ++r)
    {
        // Skipping fallback registers leaves their stored entries untouched, so a bad pair stays
        // visible in the registry rather than being overwritten with the defaults.
        if (m_aFallback[r])
            continue;
        const CalibrationPoints& points = m_aCalibration[r];
        registry.writeIntEntry(kCalibrationSection, CalibrationKey(r, "X1").text(), points.x1);
        registry.writeRealEntry(kCalibrationSection, CalibrationKey(r, "Y1").text(), points.y1);
        registry.writeIntEntry(kCalibrationSection, CalibrationKey(r, "X2").text(), points.x2);
        registry.writeRealEntry(kCalibrationSection, CalibrationKey(r, "Y2").text(), points.y2);
    }
}

void CDigitalIO::ShowError(int code)
{
    if (code != 0)
        FXMessageBoxEx::error(this, MBOX_OK, gettext("Error"), ErrorCodeToText(code).c_str());
}

long CDigitalIO::RunCommand(int (CDigitalIO::*operation)())
{
    // The operation runs on the GUI thread and blocks it until the client returns.
    getApp()->beginWaitCursor();
    const int result = (this->*operation)();
    getApp()->endWaitCursor();
    ShowError(result);
    // The command always counts as handled; failures are reported only through ShowError.
    return 1;
}

long CDigitalIO::OnCmdReadDigital(FXObject*, FXSelector, void*)
{
    return RunCommand(&CDigitalIO::ReadDigital);
}

long CDigitalIO::OnCmdWriteDigital(FXObject*, FXSelector, void*)
{
    return RunCommand(&CDigitalIO::WriteDigital);
}

long CDigitalIO::OnCmdReadAnalog(FXObject*, FXSelector, void*)
{
    return RunCommand(&CDigitalIO::ReadAnalog);
}

long CDigitalIO::OnCmdStartReading(FXObject*, FXSelector, void*)
{
    // The same command toggles reading: while the thread runs it is stopped, and no dialog
    // appears.
    if (m_poReadThread)
    {
        m_poReadThread.reset();
        return 1;
    }
    FXint period = kDefaultPeriodMs;
    // The period is bounded to 5–30000 ms; cancelling the input dialog starts nothing.
    if (!FXInputDialog::getInteger(period, getParent(), gettext("Start reading"), gettext("Read frequency in ms"),
                                   nullptr, kMinPeriodMs, kMaxPeriodMs))
        return 1;
    m_poReadThread =
        std::make_unique<CDigitalIOReadThread>(this, FXSEL(SEL_IO_READ, ID_READ_TICK), m_poChannel.get(), period);
    m_poReadThread->Start();
    return 1;
}

long CDigitalIO::OnReadTick(FXObject*, FXSelector, void*)
{
    // A tick queued before the reading stopped.
    if (!m_poReadThread)
        return 1;
    m_poReadThread->TickHandled();
    // The buttons' state is written first and then both masks are read back, so the display shows
    // what the gateway reports after the write.
    WriteDigital();
    int result = ReadDigital();
    // Analog registers are read only for the analog device type and only after a successful
    // digital read.
    if (result == 0 && m_oClient.GetDeviceType() == kAnalogDeviceType)
        result = ReadAnalog();
    if (result != 0)
    {
        // The first failed read stops periodic reading before the error box opens, so no further
        // ticks are handled while it is shown.
        m_poReadThread.reset();
        ShowError(result);
    }
    return 1;
}

long CDigitalIO::OnCmdRegisterSettings(FXObject*, FXSelector selector, void*)
{
    // The four ids map to r in 0..3, indexing m_aCalibration.
    const int r = FXSELID(selector) - ID_REGISTER_SETTINGS;
    CCalibrationDialog dialog(this, r, m_aCalibration[r]);
    if (dialog.execute(PLACEMENT_OWNER))
    {
        m_aCalibration[r] = dialog.GetPoints();
        // An edited register is no longer a fallback, so SaveCalibration writes it along with the
        // other non-fallback registers.
        m_aFallback[r] = false;
        SaveCalibration();
    }
    return 1;
}

long CDigitalIO::OnUpdReadWrite(FXObject* sender, FXSelector, void*)
{
    // Read and write are disabled while periodic reading runs, so manual commands do not
    // interleave with ticks.
    sender->handle(this, FXSEL(SEL_COMMAND, m_poReadThread ? ID_DISABLE : ID_ENABLE), nullptr);
    return 1;
}

long CDigitalIO::OnUpdReadAnalog(FXObject* sender, FXSelector, void*)
{
    const bool enabled = m_oClient.GetDeviceType() == kAnalogDeviceType && !m_poReadThread;
    sender->handle(this, FXSEL(SEL_COMMAND, enabled ? ID_ENABLE : ID_DISABLE), nullptr);
    return 1;
}
