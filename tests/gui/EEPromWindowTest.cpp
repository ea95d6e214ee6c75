// The device-definitions editor over a catalogue of its own, driven with
// toolkit messages as a user would.

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "CEEPromBuiltinTypes.h"
#include "CEEPromTypes.h"
#include "CEEPromWindow.h"
#include "CHexProgrammer.h"
#include "CSpiApp.h"
#include "EEPromTypeCheck.h"
#include "EventLoopDeadline.h"
#include "ModalTestSupport.h"
#include "SpiAppTestSupport.h"

using namespace FX;

namespace
{

// The widget that follows the occurrence-th label with this text.
template <typename T>
T* After(FXWindow* root, const char* label, int occurrence = 0)
{
    // Buttons derive from FXLabel, so they are skipped and a button with the same text is never
    // counted. The post-decrement runs only for labels with matching text, which makes the
    // occurrence a zero-based index: with occurrence 1, the first match sees 1 and fails, and the
    // second sees 0 and matches. The result is nullptr if no label matches or if the label's next
    // sibling is not a T.
    FXLabel* found = FindWidget<FXLabel>(root,
                                         [&](FXLabel* candidate) {
                                             return dynamic_cast<FXButton*>(candidate) == nullptr &&
                                                    candidate->getText() == label && occurrence-- == 0;
                                         });
    return found != nullptr ? dynamic_cast<T*>(found->getNext()) : nullptr;
}

// Keeps the list's display order, so tests can check where an item sits and not only whether it is
// there.
std::vector<std::string> Items(FXList* list)
{
    std::vector<std::string> items;
    for (FXint i = 0; i < list->getNumItems(); ++i)
        items.emplace_back(list->getItemText(i).text());
    return items;
}

// Name and text form of every type, to tell whether a catalogue changed.
std::map<std::string, std::string> Snapshot(const CEEPromTypes& types)
{
    // Keyed by name, so two snapshots compare equal whenever every type's text form matches,
    // whatever order the catalogue iterates in.
    std::map<std::string, std::string> snapshot;
    for (const auto& [name, type] : types.GetTypes())
        snapshot[name] = TypeToString(*type);
    return snapshot;
}

// Each test gets an application built over a settings file in its own scratch directory, and a
// created editor over the main window whose type list is already located.
class EEPromWindowTest : public ToolkitTest<CSpiApp>
{
protected:
    std::unique_ptr<CSpiApp> MakeApplication() override
    {
        // The odd-file fixture writes this file before the base SetUp runs, so the application
        // reads that content instead.
        return std::make_unique<CSpiApp>(false, m_oScratch.File("Ferrowrite.ini").c_str());
    }

    void SetUp() override
    {
        ToolkitTest<CSpiApp>::SetUp();
        // create() makes the editor's widgets real before the tests look them up; list is the
        // first FXList inside the editor, the type list.
        editor = new CEEPromWindow(window);
        editor->create();
        list = FindWidget<FXList>(editor);
        ASSERT_NE(list, nullptr);
    }

public:
    // The editor is its own sender here, as if one of its buttons had been pressed.
    void Press(FXSelector id) { editor->handle(editor, FXSEL(SEL_COMMAND, id), nullptr); }
    void Type(const char* label, const char* text, int occurrence = 0)
    {
        FXTextField* field = After<FXTextField>(editor, label, occurrence);
        ASSERT_NE(field, nullptr) << label;
        // The notify flag makes the field report the change to its target, the way typing would.
        field->setText(text, TRUE);
    }
    std::string Shown(const char* label, int occurrence = 0)
    {
        FXTextField* field = After<FXTextField>(editor, label, occurrence);
        // Returns a marker instead of failing, so an EXPECT_EQ on a missing label prints that
        // marker in its message.
        return field != nullptr ? field->getText().text() : "<no field>";
    }
    void Tick(const char* label, bool on = true)
    {
        FXCheckButton* box = After<FXCheckButton>(editor, label);
        ASSERT_NE(box, nullptr) << label;
        // With notify, the editor hears the tick just as it would a click.
        box->setCheck(on, TRUE);
    }
    void Choose(const char* label, FXint item)
    {
        FXListBox* box = After<FXListBox>(editor, label);
        ASSERT_NE(box, nullptr) << label;
        // The item index counts from 0 in the box's list; notify lets the editor store the choice.
        box->setCurrentItem(item, TRUE);
    }
    // The editor opened anew over the catalogue as it is now.
    void Reopen()
    {
        // The old list pointer belongs to the deleted editor, so it is looked up again in the new
        // one.
        delete editor;
        editor = new CEEPromWindow(window);
        editor->create();
        list = FindWidget<FXList>(editor);
    }
    void Select(const char* name)
    {
        // An ASSERT failure here returns from Select only; the calling test goes on with its next
        // step.
        const FXint index = list->findItem(name);
        ASSERT_GE(index, 0) << name;
        list->setCurrentItem(index);
        // setCurrentItem sends nothing by itself, so the command the list would send on a click is
        // delivered by hand, with the index as its data.
        editor->handle(list, FXSEL(SEL_COMMAND, CEEPromWindow::ID_TYPE_LIST), reinterpret_cast<void*>(FXival(index)));
    }
    // The texts of the boxes that one press of "&Update" showed.
    std::vector<std::string> Update()
    {
        // boxes collects every message box shown while it lives, so only the boxes from this one
        // press are reported.
        MessageBoxCloser boxes(*app);
        Press(CEEPromWindow::ID_UPDATE);
        std::vector<std::string> texts;
        for (const ShownWindow& box : boxes.Boxes())
        {
            // The first label holds the box's icon.
            const auto text = std::find_if(box.labels.begin(), box.labels.end(), [](auto& l) { return !l.empty(); });
            // Produces "title: text", for example "EEProm warning: page size > EEProm size"; a box
            // whose labels are all empty gives "title: ".
            texts.push_back(box.title + ": " + (text != box.labels.end() ? *text : ""));
        }
        return texts;
    }
    // The same object the editor changes, so tests can check the stored result directly.
    CEEPromTypes& Types() { return app->GetEEPromTypes(); }

protected:
    ScratchDirectory m_oScratch;
    CEEPromWindow* editor = nullptr; // owned by the main window
    FXList* list = nullptr;
};

TEST_F(EEPromWindowTest, OpensOnTheBuiltinTypesInNameOrder)
{
    // With no types in the file, the catalogue holds only the built-in types; the list is sorted
    // by name, and its first item is current and shown in the form.
    EXPECT_EQ(app->GetEEPromTypes().GetTypes().size(), 33u);
    ASSERT_EQ(list->getNumItems(), 33);
    EXPECT_EQ(list->getItemText(0), "AT25010A");
    EXPECT_EQ(list->getCurrentItem(), 0);
    EXPECT_EQ(Shown("device type name:"), "AT25010A");
    EXPECT_EQ(Shown("device size in bytes:"), "128");
    EXPECT_EQ(Shown("size of page in bytes:"), "8");

    Select("AT45DB041D");
    EXPECT_EQ(Shown("device type name:"), "AT45DB041D");
    // Several fields share the label "size (byte):" and "typical time (ms):"; the second argument
    // picks which occurrence, counting from 0.
    EXPECT_EQ(Shown("size (byte):", 0), "65536");
    EXPECT_EQ(Shown("size (byte):", 1), "2048");
    EXPECT_EQ(Shown("typical time (ms):", 3), "13");
    EXPECT_TRUE(After<FXCheckButton>(editor, "page erase:")->getCheck());
    EXPECT_TRUE(After<FXCheckButton>(editor, "2.5V:")->getCheck());
    EXPECT_FALSE(After<FXCheckButton>(editor, "5.0V:")->getCheck());
    EXPECT_EQ(After<FXListBox>(editor, "family:")->getCurrentItem(), EEPROM_FAMILY_AT45);
    EXPECT_EQ(After<FXListBox>(editor, "used address bytes:")->getCurrentItem(), 2);
}

TEST_F(EEPromWindowTest, NewUpdateAndDeleteChangeListAndCatalogueTogether)
{
    // The second New finds "New" taken and uses "New2"; each new type goes to the top of the list
    // and becomes current, so New2 ends up above New.
    Press(CEEPromWindow::ID_NEW);
    Press(CEEPromWindow::ID_NEW);
    EXPECT_EQ(Items(list)[0], "New2");
    EXPECT_EQ(Items(list)[1], "New");
    EXPECT_EQ(list->getCurrentItem(), 0);
    ASSERT_NE(Types().Find("New2"), nullptr);
    // A new type is stored in the catalogue at once, before any Update.
    EXPECT_EQ(TypeToString(*Types().Find("New2")), "New2,0,16,-1,-1,1,1,0,0,0,0,-1,-1,-1,-1,0");

    // "New" gets a name and a geometry; it keeps its place in the list.
    Select("New");
    Type("device type name:", "MyFlash");
    Type("device size in bytes:", "1048576");
    Type("size of page in bytes:", "256");
    After<FXListBox>(editor, "used address bytes:")->setCurrentItem(2, TRUE);
    After<FXListBox>(editor, "family:")->setCurrentItem(EEPROM_FAMILY_AT25F, TRUE);
    Tick("sector erase:");
    // These two occurrences are the time and size fields that the sector-erase box disables, as
    // the next test shows.
    Type("typical time (ms):", "1000", 1);
    Type("size (byte):", "65536", 0);
    Tick("SPI Mode 0:");
    Tick("Mode 3:");
    Tick("3.3V:");
    // No box means Update accepted the form: the rename replaces the "New" entry in the catalogue
    // with "MyFlash" and keeps its list position 1.
    EXPECT_TRUE(Update().empty());
    EXPECT_EQ(Items(list)[1], "MyFlash");
    EXPECT_EQ(Types().Find("New"), nullptr);
    ASSERT_NE(Types().Find("MyFlash"), nullptr);
    EXPECT_EQ(TypeToString(*Types().Find("MyFlash")), "MyFlash,3,1048576,65536,-1,256,3,0,1,0,0,-1,1000,-1,-1,41");
    EXPECT_EQ(Shown("device type name:"), "MyFlash");

    Press(CEEPromWindow::ID_NEW);
    // After the rename, the next New takes "New" again rather than "New3".
    EXPECT_EQ(Items(list)[0], "New") << "the name is free again";

    Select("MyFlash");
    // Delete removes the current type from the catalogue and the list alike; the form then shows
    // whichever item becomes current.
    Press(CEEPromWindow::ID_DELETE);
    EXPECT_EQ(Types().Find("MyFlash"), nullptr);
    EXPECT_EQ(list->findItem("MyFlash"), -1);
    EXPECT_EQ(static_cast<size_t>(list->getNumItems()), Types().GetTypes().size());
    EXPECT_EQ(Shown("device type name:"), list->getItemText(list->getCurrentItem()).text());
}

TEST_F(EEPromWindowTest, UncheckedEraseDisablesItsFieldsAndIsStoredAsNone)
{
    Select("M25P80");
    FXTextField* time = After<FXTextField>(editor, "typical time (ms):", 1);
    FXTextField* size = After<FXTextField>(editor, "size (byte):", 0);
    // forceRefresh runs the update pass that sets the enabled state; without it isEnabled would
    // still report the state from before the tick.
    app->forceRefresh();
    EXPECT_TRUE(time->isEnabled());
    Tick("sector erase:", false);
    app->forceRefresh();
    EXPECT_FALSE(time->isEnabled());
    EXPECT_FALSE(size->isEnabled());
    // A sector larger than the memory does not matter without sector erase.
    Type("size (byte):", "99999999", 0);
    EXPECT_TRUE(Update().empty());
    // The disabled size is not checked against the device size, and the type is stored without
    // sector erase.
    EXPECT_FALSE(Types().Find("M25P80")->HasSectorErase());
}

// One refused edit: a name for the trace, an edit applied to the selected AT25010A, and the exact
// box texts Update must show.
struct Refusal
{
    const char* name;
    std::function<void(EEPromWindowTest&)> edit;
    std::vector<std::string> boxes;
};

const std::string kLongName(1000, 'N');

// Everything that is wrong goes into one box, one line each.
std::vector<std::string> Warning(std::initializer_list<const char*> lines)
{
    // The first line follows "EEProm warning: " directly because the text ends in a blank; each
    // later line follows a newline. For example, Warning({"a", "b"}) gives {"EEProm warning:
    // a\nb"}.
    std::string text = "EEProm warning: ";
    for (const char* line : lines)
        text += (text.back() == ' ' ? "" : "\n") + std::string(line);
    return {text};
}

// Every edit starts from AT25010A, which the first test shows has 128 bytes and 8-byte pages, so a
// 256-byte page or sector is larger than the device.
const Refusal kRefusals[] = {
    {"NoVoltageNoMode",
     [](auto& t)
     {
         // Unticking all five leaves no mode and no voltage, and both problems land in one box.
         for (const char* box : {"SPI Mode 0:", "Mode 3:", "5.0V:", "3.3V:", "2.5V:"})
             t.Tick(box, false);
     },
     Warning({"no voltage selected", "no spi mode selected"})},
    {"PageBeyond16Bits", [](auto& t) { t.Type("size of page in bytes:", "40000"); },
     Warning({"\"size of page in bytes\" must be a whole number from 1 to 16384."})},
    {"PageBeyondTheSize", [](auto& t) { t.Type("size of page in bytes:", "256"); },
     Warning({"page size > EEProm size"})},
    {"SectorBeyondSize",
     [](auto& t)
     {
         t.Tick("sector erase:");
         t.Type("size (byte):", "256", 0);
     },
     Warning({"sector size > EEProm size"})},
    {"ZeroSizeAndPage",
     [](auto& t)
     {
         t.Type("device size in bytes:", "0");
         t.Type("size of page in bytes:", "0");
     },
     Warning({"\"device size in bytes\" must be a whole number from 1 to 4294967295.",
              "\"size of page in bytes\" must be a whole number from 1 to 16384."})},
    {"NegativeSize", [](auto& t) { t.Type("device size in bytes:", "-128"); },
     Warning({"\"device size in bytes\" must be a whole number from 1 to 4294967295."})},
    {"NegativePage", [](auto& t) { t.Type("size of page in bytes:", "-8"); },
     Warning({"\"size of page in bytes\" must be a whole number from 1 to 16384."})},
    // Numbers that do not fit their field are refused, never wrapped into others.
    {"SizeBeyond64Bits", [](auto& t) { t.Type("device size in bytes:", "99999999999999999999"); },
     Warning({"\"device size in bytes\" must be a whole number from 1 to 4294967295."})},
    {"SizeBeyond32Bits", [](auto& t) { t.Type("device size in bytes:", "99999999999"); },
     Warning({"\"device size in bytes\" must be a whole number from 1 to 4294967295."})},
    {"SizeThatWouldWrapTo4096", [](auto& t) { t.Type("device size in bytes:", "4294971392"); },
     Warning({"\"device size in bytes\" must be a whole number from 1 to 4294967295."})},
    {"NotANumber", [](auto& t) { t.Type("device size in bytes:", "12k"); },
     Warning({"\"device size in bytes\" must be a whole number from 1 to 4294967295."})},
    {"TimeBeyond32Bits", [](auto& t) { t.Type("typical time (ms):", "2147483648", 2); },
     Warning({"\"block erase typical time (ms)\" must be a whole number from -1 to 2147483647."})},
    {"UnitBelowNone", [](auto& t) { t.Type("size (byte):", "-2", 1); },
     Warning({"\"block erase size (byte)\" must be a whole number from -1 to 2147483647."})},
    // What the engine refuses, the editor refuses with the engine's reason.
    {"BeyondTheReachOfItsAddressBytes", [](auto& t) { t.Type("device size in bytes:", "1024"); },
     Warning({"the memory is larger than its address bytes reach"})},
    {"DataFlashWithTwoAddressBytes", [](auto& t) { t.Choose("family:", EEPROM_FAMILY_AT45); },
     Warning({"the family takes another number of address bytes"})},
    {"EmptyName", [](auto& t) { t.Type("device type name:", ""); }, Warning({"no type name given"})},
    {"Comma", [](auto& t) { t.Type("device type name:", "AT,25"); },
     Warning({"the type name must not contain ',', '#' or control characters"})},
    {"Hash", [](auto& t) { t.Type("device type name:", "AT#25"); },
     Warning({"the type name must not contain ',', '#' or control characters"})},
    {"LeadingBlank", [](auto& t) { t.Type("device type name:", " AT25"); },
     Warning({"the type name must not begin or end with a blank"})},
    {"TrailingBlank", [](auto& t) { t.Type("device type name:", "AT25 "); },
     Warning({"the type name must not begin or end with a blank"})},
    {"TooLong", [](auto& t) { t.Type("device type name:", kLongName.c_str()); },
     Warning({"the type name is too long"})},
    {"NameOfAnotherType",
     [](auto& t) { t.Type("device type name:", "M25P80"); },
     {"Application error: A type with this name is already in the defintion list"}},
};

TEST_F(EEPromWindowTest, RefusedEditsLeaveListAndCatalogueUnchanged)
{
    // Select reloads the form from the stored type, so each edit starts from AT25010A as stored,
    // even though the previous refusal left its edits in the form. Each iteration checks the
    // boxes, and also checks that neither the catalogue nor the list order moved.
    for (const Refusal& refusal : kRefusals)
    {
        SCOPED_TRACE(refusal.name);
        Select("AT25010A");
        const auto before = Snapshot(Types());
        const auto items = Items(list);
        refusal.edit(*this);
        EXPECT_EQ(Update(), refusal.boxes);
        EXPECT_EQ(Snapshot(Types()), before);
        EXPECT_EQ(Items(list), items);
    }
}

TEST_F(EEPromWindowTest, AfterDeletingEveryTypeNewShowsWhatTheCatalogueHolds)
{
    // Delete always removes the current item, so repeated presses empty the list. The emptied form
    // then shows a blank name and a size of 0.
    while (list->getNumItems() > 0)
        Press(CEEPromWindow::ID_DELETE);
    EXPECT_EQ(Shown("device type name:"), "");
    EXPECT_EQ(Shown("device size in bytes:"), "0");
    Press(CEEPromWindow::ID_DELETE); // nothing left: nothing happens
    // Everything the empty form lacks, in one box.
    const auto boxes = Update();
    // The empty form produces a single box that holds at least the three problems below, each
    // found as a substring.
    ASSERT_EQ(boxes.size(), 1u);
    for (const char* line :
         {"\"device size in bytes\" must be", "\"size of page in bytes\" must be", "no type name given"})
        EXPECT_NE(boxes[0].find(line), std::string::npos) << line;
    EXPECT_TRUE(Items(list).empty());

    // The names are gathered in the catalogue's iteration order; the list, once sorted, must hold
    // exactly those names, with the new type still placed first before sorting.
    Press(CEEPromWindow::ID_NEW);
    std::vector<std::string> names;
    for (const auto& entry : Types().GetTypes())
        names.push_back(entry.first);
    ASSERT_EQ(names.size(), 34u) << "the built-in types and the new one";
    std::vector<std::string> shown = Items(list);
    EXPECT_EQ(shown[0], "New");
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, names);
}

// A hand-edited file may hold a family or an address width that no list item
// stands for: the lists show none, and the values survive an update.
class EEPromWindowOddFileTest : public EEPromWindowTest
{
protected:
    void SetUp() override
    {
        // The file is written before the base SetUp, so the application loads this one device and
        // the list holds only "Odd".
        WriteFile(m_oScratch.File("Ferrowrite.ini"),
                  "[Device1]\nDevice1=Odd,9,256,-1,-1,16,5,0,0,0,0,-1,-1,-1,-1,33\n");
        EEPromWindowTest::SetUp();
    }
};

TEST_F(EEPromWindowOddFileTest, ValuesOutsideTheListsAreShownAsNoneAndKept)
{
    ASSERT_EQ(Items(list), std::vector<std::string>{"Odd"});
    // -1 means no current item: neither stored value has a matching entry in its list box.
    EXPECT_EQ(After<FXListBox>(editor, "family:")->getCurrentItem(), -1);
    EXPECT_EQ(After<FXListBox>(editor, "used address bytes:")->getCurrentItem(), -1);
    // The page edit alone is not enough; the stored text below is the file's line unchanged.
    Type("size of page in bytes:", "32");
    // No engine knows the family: the editor refuses the type as every operation would.
    EXPECT_EQ(Update(), Warning({"the family is unknown"}));
    EXPECT_EQ(TypeToString(*Types().Find("Odd")), "Odd,9,256,-1,-1,16,5,0,0,0,0,-1,-1,-1,-1,33");
    Choose("family:", EEPROM_FAMILY_ST);
    EXPECT_EQ(Update(), Warning({"the memory must use 1 to 4 address bytes"}));
    Choose("used address bytes:", 0);
    EXPECT_TRUE(Update().empty());
    // The page, family and address-byte edits are stored, and the other values from the file
    // survive the update.
    EXPECT_EQ(TypeToString(*Types().Find("Odd")), "Odd,0,256,-1,-1,32,1,0,0,0,0,-1,-1,-1,-1,33");
}

// The editor refuses exactly the types that every operation refuses, with the reason the
// engine gives: each type the engine cannot use, put into the catalogue as a hand-edited
// file could, is refused by Update; every built-in type is stored.
TEST_F(EEPromWindowTest, RefusesExactlyWhatTheEngineRefusesWithItsReason)
{
    // The base type is itself refused (see the comment on it below); with() copies the base and
    // applies one change to the copy, so each entry differs from the base in one respect.
    const CEEPromType eeprom{.name = "BROKEN",
                             .size = 512,
                             .sectorSize = -1,
                             .blockSize = -1,
                             .pageSize = 16,
                             .modes = EEPROM_SPI_MODE_0 | EEPROM_LEVEL_3V3};
    const auto with = [&eeprom](auto change)
    {
        CEEPromType type = eeprom;
        change(type);
        return type;
    };
    const CEEPromType refused[] = {
        with([](CEEPromType& t) { t.family = static_cast<EEPromFamily>(9); }),
        with([](CEEPromType& t) { t.addressBytes = 5; }),
        with([](CEEPromType& t) { t.sectorErase = true, t.sectorSize = 0, t.sectorEraseTime = 1; }),
        with([](CEEPromType& t) { t.blockErase = true, t.blockSize = -1, t.blockEraseTime = 1; }),
        eeprom, // one address byte reaches 256 bytes only
        with([](CEEPromType& t)
             { t.family = EEPROM_FAMILY_AT45, t.size = 32768, t.pageSize = 256, t.addressBytes = 2; }),
        with([](CEEPromType& t)
             { t.family = EEPROM_FAMILY_AT45, t.size = 32768, t.pageSize = 100, t.addressBytes = 3; }),
        with([](CEEPromType& t) { t.size = 0, t.addressBytes = 4; }), // 4 GiB
    };
    for (const CEEPromType& type : refused)
    {
        SCOPED_TRACE(TypeToString(type));
        // EEPromTypeProblem is the shared check. The engine must refuse the same type when writing
        // a 16-byte image, and its result text must quote the reason in parentheses. Only the
        // result text for EEPromTypeTooLarge is not checked.
        const char* reason = EEPromTypeProblem(type);
        ASSERT_NE(reason, nullptr);
        CHexfile image;
        image.AddBlock(0, nullptr, 16);
        CHexProgrammer engine(&image);
        engine.SetDevice(type);
        EXPECT_EQ(engine.Write(), PROGRAMMER_INVALID_TYPE);
        if (reason != EEPromTypeTooLarge)
        {
            EXPECT_NE(engine.GetResultText().find(std::string("(") + reason + ")"), std::string::npos)
                << engine.GetResultText();
        }

        // The type is placed straight into the catalogue, bypassing the editor. Assigning to the
        // same name replaces the previous broken type, and Reopen makes the list show it.
        Types().GetTypes()["BROKEN"] = std::make_unique<CEEPromType>(type);
        Reopen();
        Select("BROKEN");
        EXPECT_EQ(Update(), Warning({reason}));
        EXPECT_EQ(TypeToString(*Types().Find("BROKEN")), TypeToString(type)) << "nothing stored";
    }
    // BROKEN is removed before the built-in pass, so only built-in types are selected and updated
    // there.
    Types().Remove("BROKEN");
    Reopen();
    for (const CEEPromType& type : BuiltinEEPromTypes())
    {
        SCOPED_TRACE(type.GetName());
        EXPECT_EQ(EEPromTypeProblem(type), nullptr);
        Select(type.GetName().c_str());
        EXPECT_TRUE(Update().empty());
        // Selecting and updating without edits must store every built-in type exactly as it was,
        // so the form carries every value through unchanged.
        EXPECT_EQ(TypeToString(*Types().Find(type.GetName())), TypeToString(type));
    }
}

// The edited catalogue reaches the file, and it reads back as it was.
TEST(EEPromCatalogueFileTest, EditsReachTheFileAndReadBackUnchanged)
{
    // The braces end the application before the file is read back.
    UseTemporaryHome();
    const ScratchDirectory scratch;
    const std::string file = scratch.File("Ferrowrite.ini");
    std::map<std::string, std::string> edited;
    {
        TimerProbe probe;
        CSpiApp app(false, file.c_str());
        EventLoopDeadline deadline(app, "the editor and the end of the run");
        // The steps scheduled on probe run from the application's event loop, which Init enters.
        // execute then runs a nested modal loop, in which the inner step sends the presses and the
        // close.
        probe.Schedule(app,
                       [&]
                       {
                           CEEPromWindow editor(app.GetMainWindow());
                           probe.Schedule(
                               app,
                               [&]
                               {
                                   editor.handle(&editor, FXSEL(SEL_COMMAND, CEEPromWindow::ID_NEW), nullptr);
                                   // The first Delete removes the new type, which is current at
                                   // the top; the second Delete removes AT25010A, the next current
                                   // item. After the last New, the catalogue again holds 33 types.
                                   editor.handle(&editor, FXSEL(SEL_COMMAND, CEEPromWindow::ID_DELETE), nullptr);
                                   editor.handle(&editor, FXSEL(SEL_COMMAND, CEEPromWindow::ID_DELETE), nullptr);
                                   editor.handle(&editor, FXSEL(SEL_COMMAND, CEEPromWindow::ID_NEW), nullptr);
                                   editor.handle(&editor, FXSEL(SEL_CLOSE, 0), nullptr);
                               });
                           editor.execute(PLACEMENT_OWNER);
                           edited = Snapshot(app.GetEEPromTypes());
                           // Closing the main window ends the outer loop, so Init returns.
                           app.GetMainWindow()->close(true);
                       });
        Arguments arguments{"ferrowrite"};
        app.Init(arguments.Count(), arguments.Vector());
    }
    ASSERT_EQ(edited.size(), 33u) << "one new type, one built-in type deleted";
    EXPECT_EQ(edited.count("AT25010A"), 0u);
    CEEPromTypes reloaded(file.c_str());
    // Load reports how many types it read, and the reloaded catalogue must equal the edited one in
    // every name and text form.
    EXPECT_EQ(reloaded.Load(), 33);
    EXPECT_EQ(Snapshot(reloaded), edited);
}

// An editor that changed nothing writes nothing; one that changed the catalogue
// writes it as it closes, and a file that cannot be written is reported then.
TEST(EEPromCatalogueFileTest, AFailedSaveIsReportedWhenTheEditorCloses)
{
    UseTemporaryHome();
    const ScratchDirectory scratch;
    // The file lies in a directory that does not exist, so any attempt to save it fails.
    const std::string file = scratch.File("missing-directory/Ferrowrite.ini");
    TimerProbe probe;
    CSpiApp app(false, file.c_str());
    EventLoopDeadline deadline(app, "the two editors and the error box");
    MessageBoxCloser boxes(app);
    size_t boxesAfterUnchanged = 0;
    probe.Schedule(app,
                   [&]
                   {
                       {
                           CEEPromWindow unchanged(app.GetMainWindow());
                           probe.Schedule(
                               app, [&]
                               { unchanged.handle(&unchanged, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr); });
                           unchanged.execute();
                       }
                       // The first editor was accepted without changes, so no box may have
                       // appeared by this point.
                       boxesAfterUnchanged = boxes.Boxes().size();
                       CEEPromWindow editor(app.GetMainWindow());
                       probe.Schedule(app,
                                      [&]
                                      {
                                          editor.handle(&editor, FXSEL(SEL_COMMAND, CEEPromWindow::ID_NEW), nullptr);
                                          // The New changed the catalogue, so accepting the dialog
                                          // attempts the save, which fails and shows the one error
                                          // box.
                                          editor.handle(&editor, FXSEL(SEL_COMMAND, FXDialogBox::ID_ACCEPT), nullptr);
                                      });
                       editor.execute();
                       // Ends the application's loop, so Init returns and the boxes can be
                       // checked.
                       app.exit(0);
                   });
    Arguments arguments{"ferrowrite"};
    app.Init(arguments.Count(), arguments.Vector());
    EXPECT_EQ(boxesAfterUnchanged, 0u);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].title, "File-Error");
    EXPECT_TRUE(HasLabel(boxes.Boxes()[0], "File <" + file + "> could not be saved: No such file or directory"));
}

} // namespace
