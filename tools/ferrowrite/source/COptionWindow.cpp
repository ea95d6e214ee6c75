/*
 * Builds the options dialog from the application's settings and writes the user's choices back to
 * it. The constructor builds three rows with AddGroup and preselects the stored values.
 * OnCmdAccept keeps the dialog open until the time-out text parses. Apply, run after acceptance,
 * maps the list positions back to values and parses the time-out again with the same
 * ParseDeviceTimeout.
 */
#include "COptionWindow.h"

#include "CSpiApp.h"
#include "FXListBoxEx.h"
#include "FXMessageBoxEx.h"

#include <libintl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string>

using namespace FX;

FXDEFMAP(COptionWindow)
COptionWindowMap[] = {
    FXMAPFUNC(SEL_COMMAND, FXDialogBox::ID_ACCEPT, COptionWindow::OnCmdAccept),
};

FXIMPLEMENT(COptionWindow, FXDialogBox, COptionWindowMap, ARRAYNUMBER(COptionWindowMap))

namespace
{
// The language codes in the order of the list's items; "" is the system's
// default.
constexpr const char* kLanguageCodes[] = {"", "en", "de"};
// The smallest width of every label; the constructor widens all of them to the widest default
// width.
constexpr int kLabelWidth = 120;

// Matches the locale's first two characters against the codes from index 1 on, so "de_DE.UTF-8"
// gives 2 and any unlisted language gives 0, the first item.
int LanguageIndex(const std::string& locale)
{
    const std::string code = locale.substr(0, 2);
    for (int i = 1; i < static_cast<int>(std::size(kLanguageCodes)); ++i)
        if (code == kLanguageCodes[i])
            return i;
    return 0;
}
} // namespace

COptionWindow::COptionWindow(FXWindow* owner)
    : FXDialogBox(owner, gettext("Program options"), DECOR_TITLE | DECOR_BORDER | DECOR_RESIZE),
      m_pApp(&CSpiApp::Of(owner))
{
    FXVerticalFrame* frame =
        new FXVerticalFrame(this, LAYOUT_FILL_X | LAYOUT_FILL_Y, 0, 0, 0, 0, 4, 4, 4, 4, DEFAULT_SPACING, 4);

    m_pLanguage = new FXListBox(AddGroup(frame, gettext("Language settings"), gettext("Language")), nullptr, 0,
                                LISTBOX_NORMAL | FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X);
    for (const char* text : {gettext("System default"), gettext("English"), gettext("German")})
        m_pLanguage->appendItem(text);
    m_pLanguage->setNumVisible(3);
    m_pLanguage->setCurrentItem(LanguageIndex(m_pApp->GetLocale()));

    m_pBytesPerLine = new FXListBoxEx(AddGroup(frame, gettext("Format settings"), gettext("Bytes per line")), nullptr,
                                      0, LISTBOX_NORMAL | FRAME_SUNKEN | FRAME_THICK | LAYOUT_FILL_X);
    // Items are added in the order of Choices, so an item's index is also its index into Choices,
    // which SelectedBytesPerLine reads back; a stored width that is not among them is not
    // preselected here.
    for (const int width : CAppSettings::Choices(Setting::BytesPerLine))
    {
        const FXString text = FXStringVal(width);
        const FXint item = m_pBytesPerLine->appendItem(text, text);
        if (width == m_pApp->GetBytesPerLine())
            m_pBytesPerLine->setCurrentItem(item);
    }
    m_pBytesPerLine->setNumVisible(3);

    m_pDeviceTimeout = new FXTextField(AddGroup(frame, gettext("Global SPI settings"), gettext("SPI device timout")),
                                       10, nullptr, 0, TEXTFIELD_NORMAL | LAYOUT_FILL_X);
    m_pDeviceTimeout->setText(FXStringVal(m_pApp->GetDeviceTimeout()));

    // The labels share one width, wide enough for the longest translation.
    const FXWindow* fields[] = {m_pLanguage, m_pBytesPerLine, m_pDeviceTimeout};
    // The first child of each row is the label that AddGroup made, so getParent()->getFirst()
    // reaches it from the widget.
    FXint labelWidth = kLabelWidth;
    for (const FXWindow* field : fields)
        labelWidth = std::max(labelWidth, field->getParent()->getFirst()->getDefaultWidth());
    for (const FXWindow* field : fields)
        field->getParent()->getFirst()->setWidth(labelWidth);

    new FXHorizontalSeparator(frame, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* buttons = new FXHorizontalFrame(frame, LAYOUT_FILL_X | PACK_UNIFORM_WIDTH);
    new FXButton(buttons, gettext("&Cancel"), nullptr, this, ID_CANCEL, BUTTON_NORMAL | LAYOUT_RIGHT);
    new FXButton(buttons, gettext("&Accept"), nullptr, this, ID_ACCEPT,
                 BUTTON_NORMAL | BUTTON_INITIAL | BUTTON_DEFAULT | LAYOUT_RIGHT);
}

COptionWindow::~COptionWindow() = default;

// The rows have no padding and the label has a fixed width, so the widgets of all groups start at
// one x position, after an 8-pixel gap.
FXHorizontalFrame* COptionWindow::AddGroup(FXComposite* parent, const char* heading, const char* label)
{
    new FXLabel(parent, heading, nullptr, JUSTIFY_LEFT | LAYOUT_FILL_X);
    new FXHorizontalSeparator(parent, SEPARATOR_GROOVE | LAYOUT_FILL_X);
    FXHorizontalFrame* row = new FXHorizontalFrame(parent, LAYOUT_FILL_X, 0, 0, 0, 0, 0, 0, 0, 0);
    new FXLabel(row, label, nullptr, JUSTIFY_LEFT | LAYOUT_CENTER_Y | LAYOUT_FIX_WIDTH, 0, 0, kLabelWidth, 0);
    new FXFrame(row, LAYOUT_FIX_WIDTH, 0, 0, 8, 1);
    return row;
}

std::optional<int> COptionWindow::ParseDeviceTimeout(const char* text)
{
    // A null text is read as having no digits and so yields nothing.
    const char* c = text != nullptr ? text : "";
    while (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r' || *c == '\f' || *c == '\v')
        ++c;
    const bool negative = *c == '-';
    if (*c == '+' || *c == '-')
        ++c;
    // For example, "  42 ms" gives 42 and "+7" gives 7, while "-5" and "0" give nothing and "x1"
    // has no leading digit.
    if (*c < '0' || *c > '9')
        return std::nullopt;
    long long value = 0;
    for (; *c >= '0' && *c <= '9'; ++c)
    {
        value = value * 10 + (*c - '0');
        // Checked after every digit, so a long digit string stops before the value could overflow:
        // "2147483648" is refused at its tenth digit.
        if (value > INT_MAX)
            return std::nullopt;
    }
    // A minus sign refuses any value, and zero is refused with or without a sign.
    if (negative || value <= 0)
        return std::nullopt;
    return static_cast<int>(value);
}

long COptionWindow::OnCmdAccept(FXObject* sender, FXSelector selector, void* data)
{
    // Returning 1 without the base handler keeps the dialog open; the field gets the focus with
    // its text selected for correction.
    if (!ParseDeviceTimeout(m_pDeviceTimeout->getText().text()))
    {
        FXMessageBoxEx::error(this, MBOX_OK, gettext("Incorrect value"),
                              gettext("The SPI device timeout must be a number of milliseconds from 1 to 2147483647."));
        m_pDeviceTimeout->setFocus();
        m_pDeviceTimeout->selectAll();
        return 1;
    }
    return FXDialogBox::onCmdAccept(sender, selector, data);
}

const char* COptionWindow::SelectedLanguage() const
{
    const int index = m_pLanguage->getCurrentItem();
    // An index out of range, such as -1 with no item chosen, gives the same code as the first
    // item.
    return index >= 0 && index < static_cast<int>(std::size(kLanguageCodes)) ? kLanguageCodes[index] : "";
}

int COptionWindow::SelectedBytesPerLine() const
{
    const int index = m_pBytesPerLine->getCurrentItem();
    const std::span<const int> widths = CAppSettings::Choices(Setting::BytesPerLine);
    // Out of range falls back to the setting's default width.
    return index >= 0 && index < static_cast<int>(widths.size())
               ? widths[static_cast<size_t>(index)]
               : static_cast<int>(CAppSettings::DefaultNumber(Setting::BytesPerLine));
}

void COptionWindow::Apply()
{
    const char* language = SelectedLanguage();
    // Compared before SetLocale, since afterwards the stored locale would always equal the new
    // one.
    if (m_pApp->GetLocale() != language)
        FXMessageBoxEx::information(this, MBOX_OK, gettext("Info"),
                                    gettext("Language settings will be active when application is started again."));
    m_pApp->SetLocale(language);
    m_pApp->SetBytesPerLine(SelectedBytesPerLine());
    // Parsed again; a text that gives nothing leaves the stored time-out unchanged.
    if (const std::optional<int> timeout = ParseDeviceTimeout(m_pDeviceTimeout->getText().text()))
        m_pApp->SetDeviceTimeout(*timeout);
}
