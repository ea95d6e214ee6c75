// The "Program options" dialog, run modally and driven with toolkit messages.

#include <fxkeys.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

#include "CHexProgrammer.h"
#include "COptionWindow.h"
#include "CSpiApp.h"
#include "EventLoopDeadline.h"
#include "FXListBoxEx.h"
#include "ModalTestSupport.h"
#include "ScopedVariable.h"
#include "SpiAppTestSupport.h"

using namespace FX;

namespace
{

// Marks a list the case leaves untouched. It is also the starting value of shownLanguage, so a
// step that never runs shows up as a mismatch.
constexpr int kKeep = -1;

struct OptionCase
{
    const char* name;
    // The settings the dialog opens on.
    const char* locale;
    int bytesPerLine;
    // What the user changes: list indexes (kKeep: nothing) and the time-out text.
    int language;
    int bytesIndex;
    const char* timeoutText;
    // What the dialog shows and what is stored after "&Accept".
    int shownLanguage;
    const char* shownBytes;
    // True when Accept leaves the dialog open behind a message box.
    bool refused;
    // Whether Apply shows the box saying the language takes effect on the next start.
    bool infoBox;
    const char* storedLocale;
    int storedBytes;
    int storedTimeout;
};

// Lets gtest print a case by its name alone.
void PrintTo(const OptionCase& c, std::ostream* out)
{
    *out << c.name;
}

class OptionWindowTest : public ToolkitTest<CSpiApp>, public ::testing::WithParamInterface<OptionCase>
{
protected:
    std::unique_ptr<CSpiApp> MakeApplication() override { return std::make_unique<CSpiApp>(false); }

    // Picked by its German item, this is the one list box that offers languages.
    static FXListBox* LanguageList(FXWindow* dialog)
    {
        return FindWidget<FXListBox>(dialog, [](FXListBox* list) { return list->findItem("German") >= 0; });
    }
    static FXListBoxEx* BytesList(FXWindow* dialog) { return FindWidget<FXListBoxEx>(dialog); }
    // The first text field found is taken to be the time-out field.
    static FXTextField* TimeoutField(FXWindow* dialog) { return FindWidget<FXTextField>(dialog); }

    // The time-out every case starts from; cases that leave it alone expect 4711 to be stored
    // after Apply.
    static constexpr int kOldTimeout = 4711;
};

TEST_P(OptionWindowTest, OpensOnTheSettingsAndStoresWhatIsAccepted)
{
    const OptionCase& c = GetParam();
    app->SetLocale(c.locale);
    app->SetBytesPerLine(c.bytesPerLine);
    app->SetDeviceTimeout(kOldTimeout);

    // The probe's step is armed before execute and fires inside the dialog's modal loop, where the
    // dialog can be read and driven.
    TimerProbe probe;
    EventLoopDeadline deadline(*app, "the end of the options dialog");
    // Answers the refusal and info boxes that accepting or applying opens, and records them for
    // the checks below.
    MessageBoxCloser boxes(*app);
    COptionWindow dialog(window);
    int shownLanguage = kKeep;
    std::string shownBytes;
    std::string shownTimeout;
    bool stayedOpen = false;
    probe.Schedule(*app,
                   [&]
                   {
                       // Read before any change, so these are the values the dialog opened on.
                       shownLanguage = LanguageList(&dialog)->getCurrentItem();
                       shownBytes = BytesList(&dialog)->getCurrentKey().text();
                       shownTimeout = TimeoutField(&dialog)->getText().text();
                       if (c.language != kKeep)
                           LanguageList(&dialog)->setCurrentItem(c.language);
                       if (c.bytesIndex != kKeep)
                           BytesList(&dialog)->setCurrentItem(c.bytesIndex);
                       if (c.timeoutText != nullptr)
                           TimeoutField(&dialog)->setText(c.timeoutText);
                       dialog.handle(&dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
                       // A refused Accept leaves the dialog shown; Cancel then ends the modal loop
                       // so that execute returns.
                       stayedOpen = dialog.shown();
                       if (stayedOpen)
                           dialog.handle(&dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr);
                   });
    // 0 after Cancel, 1 after an accepted Accept.
    const FXuint result = dialog.execute();
    EXPECT_EQ(shownLanguage, c.shownLanguage);
    EXPECT_EQ(shownBytes, c.shownBytes);
    EXPECT_EQ(shownTimeout, std::to_string(kOldTimeout));
    EXPECT_EQ(stayedOpen, c.refused);
    if (c.refused)
    {
        EXPECT_EQ(result, 0u);
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].title, "Incorrect value");
        EXPECT_EQ(app->GetDeviceTimeout(), kOldTimeout);
        return;
    }
    ASSERT_EQ(result, 1u);
    EXPECT_TRUE(boxes.Boxes().empty());
    // Accept only ends the dialog. The settings, and the language info box, come from Apply, which
    // is why no box is expected before it.
    dialog.Apply();
    ASSERT_EQ(boxes.Boxes().size(), c.infoBox ? 1u : 0u);
    if (c.infoBox)
    {
        EXPECT_EQ(boxes.Boxes()[0].title, "Info");
        EXPECT_TRUE(HasLabel(boxes.Boxes()[0], "Language settings will be active when application is started again."));
    }
    EXPECT_EQ(app->GetLocale(), c.storedLocale);
    EXPECT_EQ(app->GetBytesPerLine(), c.storedBytes);
    EXPECT_EQ(app->GetDeviceTimeout(), c.storedTimeout);
    // The values must also reach the registry, read with defaults that no case expects, so a
    // missing entry fails.
    EXPECT_EQ(std::string(app->reg().readStringEntry("SETTINGS", "locale", "unset")), c.storedLocale);
    EXPECT_EQ(app->reg().readIntEntry("SETTINGS", "FormatBytesPerLine", 0), c.storedBytes);
    EXPECT_EQ(app->reg().readIntEntry("SETTINGS", "SPIDeviceTimeout", 0), c.storedTimeout);
}

// In the first case, stored locale de_DE opens the language list on index 2, German, and Apply
// stores the short form de with the info box; in GermanKeptAsGerman, de chosen again brings no
// box. Index 0 is the system default and stores an empty locale, and index 1 is English. A width
// of 24 is not offered, so that list opens on 16 and 16 is stored.
INSTANTIATE_TEST_SUITE_P(
    Cases, OptionWindowTest,
    ::testing::Values(
        // name, locale, bytes, language, bytesIndex, timeout text,
        // shown language, shown bytes, refused, info box, stored locale, bytes, time-out
        OptionCase{"UnchangedGermanRegionStillAnnouncesDe", "de_DE", 16, kKeep, kKeep, nullptr, 2, "16", false, true,
                   "de", 16, 4711},
        OptionCase{"GermanKeptAsGerman", "de", 16, 2, kKeep, nullptr, 2, "16", false, false, "de", 16, 4711},
        OptionCase{"EnglishChosen", "", 8, 1, kKeep, nullptr, 0, "8", false, true, "en", 8, 4711},
        OptionCase{"SystemDefaultReplacesALanguage", "en", 32, 0, kKeep, nullptr, 1, "32", false, true, "", 32, 4711},
        OptionCase{"UnknownLanguageOpensOnSystemDefault", "fr", 16, kKeep, kKeep, nullptr, 0, "16", false, true, "", 16,
                   4711},
        OptionCase{"OddBytesPerLineOpenOn16", "", 24, kKeep, kKeep, nullptr, 0, "16", false, false, "", 16, 4711},
        OptionCase{"BytesPerLineChosen", "", 16, kKeep, 2, nullptr, 0, "16", false, false, "", 32, 4711},
        OptionCase{"TimeoutWithBlanksAndUnit", "", 16, kKeep, kKeep, "  1500ms", 0, "16", false, false, "", 16, 1500},
        OptionCase{"LargestTimeout", "", 16, kKeep, kKeep, "+2147483647", 0, "16", false, false, "", 16, INT_MAX},
        OptionCase{"TimeoutNoNumber", "", 16, kKeep, kKeep, "abc", 0, "16", true, false, "", 16, 4711},
        OptionCase{"TimeoutEmpty", "", 16, kKeep, kKeep, "", 0, "16", true, false, "", 16, 4711},
        OptionCase{"TimeoutZero", "", 16, kKeep, kKeep, "0", 0, "16", true, false, "", 16, 4711},
        OptionCase{"TimeoutNegative", "", 16, kKeep, kKeep, "-1", 0, "16", true, false, "", 16, 4711},
        OptionCase{"TimeoutBeyondInt", "", 16, kKeep, kKeep, "2147483648", 0, "16", true, false, "", 16, 4711},
        OptionCase{"TimeoutBeyond32Bits", "", 16, kKeep, kKeep, "4294967296", 0, "16", true, false, "", 16, 4711}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

class OptionWindowCancelTest : public ToolkitTest<CSpiApp>
{
protected:
    std::unique_ptr<CSpiApp> MakeApplication() override { return std::make_unique<CSpiApp>(false); }
};

// Each of the three ways runs on a fresh dialog after German and a time-out of 1500 have been
// entered, and none of them may store anything.
TEST_F(OptionWindowCancelTest, CancelEscapeAndCloseWriteNothing)
{
    FXEvent escape{};
    // Only type and code are set; the dialog must treat this key event as Escape.
    escape.type = SEL_KEYPRESS;
    escape.code = KEY_Escape;
    const std::function<void(COptionWindow&)> ways[] = {
        [](COptionWindow& dialog) { dialog.handle(&dialog, FXSEL(SEL_COMMAND, FXDialogBox::ID_CANCEL), nullptr); },
        [&](COptionWindow& dialog) { dialog.handle(&dialog, FXSEL(SEL_KEYPRESS, 0), &escape); },
        [](COptionWindow& dialog) { dialog.handle(&dialog, FXSEL(SEL_CLOSE, 0), nullptr); },
    };
    EventLoopDeadline deadline(*app, "the ends of the options dialogs");
    for (const auto& leave : ways)
    {
        TimerProbe probe;
        COptionWindow dialog(window);
        probe.Schedule(*app,
                       [&]
                       {
                           FindWidget<FXListBox>(&dialog)->setCurrentItem(2);
                           FindWidget<FXTextField>(&dialog)->setText("1500");
                           leave(dialog);
                       });
        // Whichever way is taken, execute must return 0, the cancel result.
        EXPECT_EQ(dialog.execute(), 0u);
    }
    // Neither the registry nor the application's values change: the locale stays empty and the
    // time-out stays the programmer's default.
    EXPECT_FALSE(app->reg().existingEntry("SETTINGS", "locale"));
    EXPECT_FALSE(app->reg().existingEntry("SETTINGS", "SPIDeviceTimeout"));
    EXPECT_FALSE(app->reg().existingEntry("SETTINGS", "FormatBytesPerLine"));
    EXPECT_EQ(app->GetLocale(), "");
    EXPECT_EQ(app->GetDeviceTimeout(), CHexProgrammer::DefaultStepTimeoutMs);
}

// The labels that show less than their whole text.
std::vector<std::string> ClippedLabels(FXWindow* parent)
{
    std::vector<std::string> clipped;
    for (FXWindow* child = parent->getFirst(); child; child = child->getNext())
    {
        // A label narrower than its default width cannot show its whole text. Its text is
        // collected, and then its children are searched as well.
        if (auto* label = dynamic_cast<FXLabel*>(child); label && label->getWidth() < label->getDefaultWidth())
            clipped.emplace_back(label->getText().text());
        const std::vector<std::string> inner = ClippedLabels(child);
        clipped.insert(clipped.end(), inner.begin(), inner.end());
    }
    return clipped;
}

// The language chosen in the dialog is applied at the start: with "de" stored,
// the dialog itself speaks German.
TEST(OptionWindowLanguageTest, WithGermanStoredTheDialogSpeaksGerman)
{
    // The locale variables are held at nullptr for the test, so the German texts can come only
    // from the stored setting.
    const ScopedVariable languageVariable("LANGUAGE", nullptr);
    const ScopedVariable all("LC_ALL", nullptr);
    const ScopedVariable messages("LC_MESSAGES", nullptr);
    const ScopedVariable lang("LANG", nullptr);
    // Written before the application exists, so the setting is already there when the application
    // starts.
    WriteSettings("locale=de\n");
    TimerProbe probe;
    CSpiApp app(false);
    EventLoopDeadline deadline(app, "the options dialog and the exit");
    ShownWindow shown;
    int language = kKeep;
    std::vector<std::string> clipped;
    // The first step runs once Init's event loop runs. It builds the dialog and arms a second step
    // that fires inside the dialog's modal loop to read and close it. After execute returns, it
    // ends the application with app.exit(0).
    probe.Schedule(app,
                   [&]
                   {
                       COptionWindow dialog(app.GetMainWindow());
                       probe.Schedule(app,
                                      [&]
                                      {
                                          language = FindWidget<FXListBox>(&dialog)->getCurrentItem();
                                          clipped = ClippedLabels(&dialog);
                                          // CloseModal records the title and labels before
                                          // stopping the modal loop with 0.
                                          CloseModal(app, shown);
                                      });
                       dialog.execute();
                       app.exit(0);
                   });
    Arguments arguments{"ferrowrite"};
    app.Init(arguments.Count(), arguments.Vector());
    EXPECT_EQ(shown.title, "Programmoptionen");
    EXPECT_TRUE(HasLabel(shown, "Spracheinstellungen"));
    EXPECT_TRUE(HasLabel(shown, "Bestätigen"));
    EXPECT_EQ(language, 2);
    EXPECT_THAT(clipped, ::testing::IsEmpty()) << "labels cut short by the German texts";
}

TEST(OptionWindowParseTest, DeviceTimeoutTakesOnlyPositiveIntegers)
{
    const struct
    {
        const char* text;
        // 0 doubles as "refused" because "0" itself is refused, so value_or(0) compares both kinds
        // of case.
        int value; // 0: refused
    } cases[] = {{"1", 1},          {"  1500ms", 1500},
                 {"\t+20", 20},     {"2147483647", INT_MAX},
                 {"abc", 0},        {"", 0},
                 {"-1", 0},         {"-0", 0},
                 {"0", 0},          {"2147483648", 0},
                 {"4294967296", 0}, {"99999999999999999999", 0},
                 {"+", 0},          {" - 5", 0}};
    for (const auto& c : cases)
    {
        // "  1500ms" gives 1500, because leading blanks and a trailing unit are allowed, and
        // "\t+20" gives 20. "-0", "+" and " - 5" are refused, and 2147483647 is accepted while one
        // more is refused.
        const std::optional<int> value = COptionWindow::ParseDeviceTimeout(c.text);
        EXPECT_EQ(value.value_or(0), c.value) << '"' << c.text << '"';
    }
    // A null text gives an empty optional rather than a value.
    EXPECT_FALSE(COptionWindow::ParseDeviceTimeout(nullptr));
}

} // namespace
