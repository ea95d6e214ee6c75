// The one check of a memory type: why neither the catalogue nor the engine can take it.

#include "EEPromTypeCheck.h"
#include "ProgrammerTestSupport.h"

#include <functional>

namespace
{
// One table row: a built-in type picked by name, a change made to a copy of it, and the exact
// problem text the check must return afterwards.
struct Case
{
    const char* what;
    const char* base;
    std::function<void(CEEPromType&)> change;
    const char* problem; // null: usable
};

// The rows that change nothing expect null, so each base used below is usable before its change,
// and the one problem a row expects comes from that row's change.
const Case kCases[] = {
    {"built-in flash", "M25P80", [](CEEPromType&) {}, nullptr},
    {"built-in DataFlash", "AT45DB642D", [](CEEPromType&) {}, nullptr},
    {"no signal level", "M25P80", [](CEEPromType& t) { t.modes &= static_cast<uint16_t>(~EEPROM_LEVELS); },
     "no voltage selected"},
    {"no clock mode", "M25P80", [](CEEPromType& t) { t.modes &= static_cast<uint16_t>(~EEPROM_SPI_MODES); },
     "no spi mode selected"},
    {"sector beyond the memory", "M25P80", [](CEEPromType& t) { t.sectorSize = 2 << 20; }, "sector size > EEProm size"},
    {"a name the catalogue file cuts", "M25P80", [](CEEPromType& t) { t.name = "M25,P80"; },
     "the type name must not contain ',', '#' or control characters"},
    {"unknown family", "M25P80", [](CEEPromType& t) { t.family = static_cast<EEPromFamily>(6); },
     "the family is unknown"},
    {"no page", "M25P80", [](CEEPromType& t) { t.pageSize = 0; }, "the page size must be 1 to 16384 bytes"},
    {"page beyond a telegram", "M25P80", [](CEEPromType& t) { t.pageSize = 16385; },
     "the page size must be 1 to 16384 bytes"},
    {"five address bytes", "M25P80", [](CEEPromType& t) { t.addressBytes = 5; },
     "the memory must use 1 to 4 address bytes"},
    {"DataFlash with two address bytes", "AT45DB041D", [](CEEPromType& t) { t.addressBytes = 2; },
     "the family takes another number of address bytes"},
    {"sector erase without sectors", "M25P80", [](CEEPromType& t) { t.sectorSize = 0; },
     "sector erase needs a sector size greater than 0"},
    {"block erase without blocks", "AT45DB041D", [](CEEPromType& t) { t.blockSize = -1; },
     "block erase needs a block size greater than 0"},
    {"DataFlash page of 100", "AT45DB041D", [](CEEPromType& t) { t.pageSize = 100; },
     "the page size of this family must be a multiple of 32"},
    {"DataFlash sector not a multiple of its block", "AT45DB041D", [](CEEPromType& t) { t.sectorSize = 3072; },
     "the sector size of this family must be a multiple of its block size"},
    {"DataFlash block of half a page", "AT45DB041D",
     [](CEEPromType& t)
     {
         // 1024 is eight blocks of 128, so the sector stays a multiple of the block; only the
         // whole-pages rule is left to fail.
         t.blockSize = 128;
         t.sectorSize = 1024;
     },
     "the sector and block sizes of this family must be whole pages"},
    {"512 bytes with one address byte", "M95128",
     [](CEEPromType& t)
     {
         // One address byte reaches 256 bytes, half of the 512 set here.
         t.size = 512;
         t.addressBytes = 1;
     },
     "the memory is larger than its address bytes reach"},
    {"512 bytes with the ninth bit in the opcode", "AT25040A", [](CEEPromType&) {}, nullptr},
    {"4 GiB", "M25P80",
     [](CEEPromType& t)
     {
         // A size of 0 means everything the address bytes reach, so four bytes make this record
         // claim 4 GiB.
         t.size = 0;
         t.addressBytes = 4;
     },
     "the memory is larger than the 256 MiB the program can hold"},
};
} // namespace

// Each case goes through both the check and the engine, so the two must agree: the engine accepts
// a type exactly when the check finds no problem.
TEST(EEPromTypeCheck, SaysWhyATypeCannotBeUsed)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.what);
        // The case's change edits only this local copy; the built-in table stays as it was.
        CEEPromType type = BuiltinType(c.base);
        c.change(type);
        const char* problem = EEPromTypeProblem(type);
        // Null is compared as "<usable>" on both sides, so a mismatch prints readable text and
        // null never reaches std::string.
        EXPECT_EQ(problem ? std::string(problem) : "<usable>", c.problem ? c.problem : "<usable>");
        EXPECT_EQ(CHexProgrammer::AcceptsType(type), c.problem == nullptr);
    }
    // Every built-in row must pass the check, not only the bases used above.
    for (const CEEPromType& type : BuiltinEEPromTypes())
        EXPECT_EQ(EEPromTypeProblem(type), nullptr) << type.GetName();
}
