/*
 * Exercises the toolkit extensions one widget at a time, each on the plain application and window
 * that ToolkitTest supplies: a list box whose items carry string keys, an integer text field that
 * reads and shows numbers in a chosen base, a translator that takes texts from gettext catalogues,
 * and a channel that carries messages from a worker thread to the GUI thread. Widgets are driven
 * by sending them the same selector messages that data targets and the toolkit send, so each
 * result is what a bound setting would see.
 */
#include "FXGetTextTranslator.h"
#include "FXListBoxEx.h"
#include "FXMessageChannel.h"
#include "FXTextFieldWB.h"
#include "MessageCatalogue.h"
#include "ScopedVariable.h"
#include "ScratchDirectory.h"
#include "TestDeadline.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <libintl.h>

#include <atomic>
#include <clocale>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace FX;

namespace
{
class FXListBoxExTest : public ToolkitTest<>
{
protected:
    FXListBoxEx* NewKeyedList()
    {
        auto* list = new FXListBoxEx(window);
        list->create();
        return list;
    }
};

using FXTextFieldWBTest = ToolkitTest<>;
using FXMessageChannelTest = ToolkitTest<>;

// The value starts as unchanged, so a widget that does not answer the request can be told from one
// that answers with an empty string.
FXString SendGetString(FXWindow* widget)
{
    FXString value = "unchanged";
    widget->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETSTRINGVALUE), &value);
    return value;
}
} // namespace

TEST_F(FXListBoxExTest, KeysFollowTheCurrentItemAndSurviveClearing)
{
    FXListBoxEx* list = NewKeyedList();
    EXPECT_EQ(-1, list->findKey("0"));
    EXPECT_EQ("unchanged", SendGetString(list)) << "no current item leaves the string";
    EXPECT_EQ("", list->getCurrentKey());

    list->appendItem("zero", "0");
    list->appendItem("one", "1");
    list->appendItem("one again", "1");
    // With duplicate keys, findKey gives the first match unless the current item's key matches.
    EXPECT_EQ(1, list->findKey("1")) << "the first matching item";
    list->setCurrentItem(2);
    EXPECT_EQ(2, list->findKey("1")) << "the current item wins when its key matches";
    EXPECT_EQ("1", SendGetString(list));

    FXString key = "0";
    // Setting the string value selects the item that has that key.
    list->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE), &key);
    EXPECT_EQ(0, list->getCurrentItem());
    key = "7";
    list->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETSTRINGVALUE), &key);
    EXPECT_EQ(0, list->getCurrentItem()) << "an unknown key leaves the selection";

    list->clearItems();
    EXPECT_EQ(0, list->getNumItems());
    list->appendItem("three", "3");
    // After clearing, the first appended item becomes current and its key is reported.
    EXPECT_EQ("3", list->getCurrentKey());
    delete list;
}

TEST_F(FXListBoxExTest, StringDataTargetReadsAndWritesTheKey)
{
    FXString setting = "2";
    FXDataTarget target(setting);
    FXListBoxEx* list = NewKeyedList();
    list->setTarget(&target);
    list->setSelector(FXDataTarget::ID_VALUE);
    list->appendItem("first", "1");
    list->appendItem("second", "2");
    // The target's update pushes the setting 2 into the list, selecting item 1; the command later
    // pulls the current item's key back into the setting.
    target.handle(list, FXSEL(SEL_UPDATE, FXDataTarget::ID_VALUE), nullptr);
    EXPECT_EQ(1, list->getCurrentItem());
    list->setCurrentItem(0);
    target.handle(list, FXSEL(SEL_COMMAND, FXDataTarget::ID_VALUE), nullptr);
    EXPECT_EQ("1", setting);
    delete list;
}

TEST_F(FXTextFieldWBTest, VerificationByBase)
{
    struct Case
    {
        const char* text;
        int base;
        bool accepted;
    };
    // In base 16, surrounding spaces, a sign, an empty text, a lone sign and a bare prefix are all
    // accepted as partial input; 99 passes because base 8 is not supported and the field falls
    // back to 10.
    const std::vector<Case> cases = {
        {" 0x1F ", 16, true}, {"-0X7", 16, true},  {"", 16, true},      {"+", 16, true},
        {"0x", 16, true},     {"0x1G", 16, false}, {"12 3", 16, false}, {"x12", 16, false},
        {"0x10", 10, false},  {"-15", 10, true},   {"1f", 10, false},   {"99", 8, true},
    };
    auto* field = new FXTextFieldWB(window, 8, nullptr, 0, TEXTFIELD_INTEGER);
    for (const Case& c : cases)
    {
        field->setBase(c.base);
        // The verify handler returns nonzero to reject the text.
        const long rejected = field->handle(nullptr, FXSEL(SEL_VERIFY, 0), const_cast<char*>(c.text));
        EXPECT_EQ(c.accepted, rejected == 0) << "'" << c.text << "' in base " << c.base;
    }
    EXPECT_EQ(10, field->getBase()) << "an unknown base falls back to 10";
    delete field;
}

TEST_F(FXTextFieldWBTest, IntegersShowAndReadInTheBase)
{
    auto* field = new FXTextFieldWB(window, 8, nullptr, 0, TEXTFIELD_INTEGER);
    int value = 255;
    field->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &value);
    EXPECT_EQ("0xFF", field->getText());
    value = -1;
    field->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &value);
    // A negative value is shown with its sign after the prefix.
    EXPECT_EQ("0x-1", field->getText());
    field->setBase(10);
    value = 255;
    field->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_SETINTVALUE), &value);
    EXPECT_EQ("255", field->getText());

    struct Case
    {
        const char* text;
        int base;
        int value;
    };
    // Reading is lenient: the prefix is optional in base 16, a bare prefix reads 0, and 12abc
    // reads its leading 12 in base 10.
    for (const Case& c : std::vector<Case>{
             {"0x10", 16, 16}, {"10", 16, 16}, {"10", 10, 10}, {"1f", 16, 31}, {"0x", 16, 0}, {"12abc", 10, 12}})
    {
        field->setBase(c.base);
        field->setText(c.text);
        // The -99 start shows that every read writes the value.
        int read = -99;
        field->handle(nullptr, FXSEL(SEL_COMMAND, FXWindow::ID_GETINTVALUE), &read);
        EXPECT_EQ(c.value, read) << c.text << " in base " << c.base;
    }
    delete field;
}

TEST_F(FXTextFieldWBTest, UnsignedNumbersUseAll32BitsAndRefuseTheRest)
{
    auto* field = new FXTextFieldWB(window, 12, nullptr, 0, TEXTFIELD_INTEGER);
    // The field is in base 16 until it is changed, so the value shows with prefix and upper-case
    // digits.
    field->setUnsigned(0x8000FFFF);
    EXPECT_EQ("0x8000FFFF", field->getText());
    struct Case
    {
        const char* text;
        int base;
        bool ok;
        FXuint value;
    };
    // getUnsigned is stricter than verification: empty text, a bare prefix, any sign, stray
    // characters and values above 32 bits are refused, and the value keeps its 7.
    for (const Case& c : std::vector<Case>{{" 0xFFFFFFFF ", 16, true, 0xFFFFFFFF},
                                           {"1f", 16, true, 0x1F},
                                           {"4294967295", 10, true, 0xFFFFFFFF},
                                           {"0x100000000", 16, false, 0},
                                           {"4294967296", 10, false, 0},
                                           {"-1", 16, false, 0},
                                           {"+1", 10, false, 0},
                                           {"", 16, false, 0},
                                           {"0x", 16, false, 0},
                                           {"12 3", 10, false, 0},
                                           {"0x1G", 16, false, 0}})
    {
        field->setBase(c.base);
        field->setText(c.text);
        FXuint value = 7;
        EXPECT_EQ(c.ok, field->getUnsigned(value)) << "'" << c.text << "' in base " << c.base;
        EXPECT_EQ(c.ok ? c.value : 7u, value) << "'" << c.text << "' in base " << c.base;
    }
    field->setBase(10);
    field->setUnsigned(0xFFFFFFFF);
    EXPECT_EQ("4294967295", field->getText());
    delete field;
}

TEST_F(FXTextFieldWBTest, UnsignedDataTargetRoundTrip)
{
    FXuint setting = 255;
    FXDataTarget target(setting);
    // A data target bound to an unsigned setting: the update shows 255 as 0xFF, and the command
    // after the edit stores 31.
    auto* field = new FXTextFieldWB(window, 8, &target, FXDataTarget::ID_VALUE, TEXTFIELD_INTEGER);
    field->create();
    field->handle(nullptr, FXSEL(SEL_UPDATE, 0), nullptr);
    EXPECT_EQ("0xFF", field->getText());
    field->setText("0x1F");
    target.handle(field, FXSEL(SEL_COMMAND, FXDataTarget::ID_VALUE), nullptr);
    EXPECT_EQ(31u, setting);
    delete field;
}

// The toolkit uses its texts as printf formats: a translation whose conversions differ
// from the original's is not taken.
class FXGetTextTranslatorTest : public ToolkitTest<>
{
};

TEST_F(FXGetTextTranslatorTest, TranslationsWithOtherConversionsKeepTheOriginal)
{
    const char* const directoryText = "Unable to create directory:\n\n%s.";
    const ScratchDirectory scratch;
    std::filesystem::create_directories(scratch.Path() + "/de/LC_MESSAGES");
    WriteFile(scratch.Path() + "/de/LC_MESSAGES/FX.mo",
              MessageCatalogue({{"&OK", "&Gut"}, {directoryText, "Verzeichnis %s nicht anlegbar: %s%n"}}));
    const ScopedVariable language("LANGUAGE", "de");
    // gettext ignores LANGUAGE when the message locale is C, so C.UTF-8 is set for the test and C
    // is restored at the end.
    std::setlocale(LC_MESSAGES, "C.UTF-8");
    const FXGetTextTranslator translator(app.get());
    bindtextdomain("FX", scratch.Path().c_str());
    EXPECT_STREQ("&Gut", translator.tr(nullptr, "&OK"));
    EXPECT_STREQ(directoryText, translator.tr(nullptr, directoryText));
    // A null text gives null back.
    EXPECT_EQ(nullptr, translator.tr(nullptr, nullptr));
    std::setlocale(LC_MESSAGES, "C");
}

namespace
{
// Records what the channel delivers, with the thread it arrived on.
class Recorder : public FXObject
{
    FXDECLARE(Recorder)

public:
    enum
    {
        ID_TEXT = 1,
    };
    // Records each text and keeps onGuiThread true only while every call comes on the thread that
    // built the recorder.
    long onText(FXObject*, FXSelector, void* ptr)
    {
        texts.emplace_back(static_cast<const char*>(ptr));
        onGuiThread = onGuiThread && std::this_thread::get_id() == guiThread;
        return 1;
    }

    std::vector<std::string> texts;
    // Captured when the recorder is built, on the test's thread, which runs the event loop.
    std::thread::id guiThread = std::this_thread::get_id();
    bool onGuiThread = true;
};

FXDEFMAP(Recorder) RecorderMap[] = {FXMAPFUNC(SEL_COMMAND, Recorder::ID_TEXT, Recorder::onText)};
FXIMPLEMENT(Recorder, FXObject, RecorderMap, ARRAYNUMBER(RecorderMap))
} // namespace

TEST_F(FXMessageChannelTest, DeliversOnTheGuiThreadInOrderWithoutBlockingThePoster)
{
    Recorder recorder;
    FXMessageChannel channel(app.get());
    // 20000 messages, far more than a pipe buffers, so a poster that waited on the reader could
    // not finish before reading starts.
    constexpr int kCount = 20000; // far beyond what a pipe buffers
    std::atomic<bool> posted{false};
    std::thread worker(
        [&]
        {
            for (int i = 0; i < kCount; ++i)
            {
                const std::string text = std::to_string(i);
                // The length counts the terminating NUL, so onText can read the copy as a C
                // string.
                channel.message(&recorder, FXSEL(SEL_COMMAND, Recorder::ID_TEXT), text.c_str(),
                                static_cast<FXint>(text.size() + 1));
            }
            posted = true;
        });
    // The worker must finish all its posts before the GUI thread has read a single message.
    EXPECT_TRUE(WaitUntil([&] { return posted.load(); })) << "posting waited for the GUI thread";
    // Reading the channel lets a blocked poster go on.
    const bool delivered = WaitUntil(
        [&]
        {
            // runOneEvent(false) returns false when no event is pending, so this drains what has
            // arrived and WaitUntil tries again until all are in.
            while (recorder.texts.size() < static_cast<size_t>(kCount) && app->runOneEvent(false))
            {
            }
            return recorder.texts.size() >= static_cast<size_t>(kCount);
        });
    worker.join();
    ASSERT_TRUE(delivered) << "only " << recorder.texts.size() << " of " << kCount << " messages arrived";
    ASSERT_EQ(static_cast<size_t>(kCount), recorder.texts.size());
    // Messages arrive in the order they were posted.
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(std::to_string(i), recorder.texts[static_cast<size_t>(i)]);
    EXPECT_TRUE(recorder.onGuiThread);
}
