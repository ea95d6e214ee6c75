#pragma once

#include <fx.h>

#include "CEEPromTypes.h"

// The memory catalogue of the running program and what the user is told and asked
// about its file: what the load could not take, writing over such a file, and ending
// while the changes cannot be written. The user's file is written over only once the
// user agrees, and is never lost without a word.
class CEEPromCatalogue
{
public:
    // Loads the catalogue's option file.
    explicit CEEPromCatalogue(const char* fileName);
    CEEPromCatalogue(const CEEPromCatalogue&) = delete;
    CEEPromCatalogue& operator=(const CEEPromCatalogue&) = delete;

    // Fills an empty catalogue with the built-in types first.
    CEEPromTypes& GetTypes();
    void SetModified() { m_bModified = true; }
    bool IsModified() const { return m_bModified; }

    // Writes the changes; true when there are none left to write. See the static form.
    bool Save(FX::FXWindow* owner);
    // Writes the catalogue's option file. A failure is reported on standard error and,
    // with an owner window, in the "File-Error" box; false then. A file that the load
    // found damaged is written over only when the user agrees, which needs an owner
    // window to ask in; without one it stays as it is.
    static bool Save(CEEPromTypes& types, FX::FXWindow* owner) { return Write(types, owner) == Outcome::written; }
    // What the load found wrong with the file, or what the path names when it is no
    // file to read, on standard error and, with an owner window, in a warning box;
    // nothing when it read as it stands.
    static void ReportProblems(const CEEPromTypes& types, FX::FXWindow* owner);
    void ReportProblems(FX::FXWindow* owner) const { ReportProblems(m_oTypes, owner); }

    // The user asks to end: the changes are written first; when they cannot be, the
    // user chooses between ending without them and going on. True: the program may end.
    bool MayEnd(FX::FXWindow* owner);
    // The program ends without asking anybody (a signal, the end of the application):
    // the changes are written where that needs no question; otherwise the file stays
    // as it is and standard error says that they were not saved.
    void EndUnasked();

private:
    enum class Outcome
    {
        written,
        declined, // the user chose not to write over a damaged file
        failed,
    };

    static Outcome Write(CEEPromTypes& types, FX::FXWindow* owner);
    // The changes are given up; standard error says so.
    void Discard();

    CEEPromTypes m_oTypes;
    bool m_bModified = false;
    // How the last save of the changes ended.
    Outcome m_eLastSave = Outcome::written;
};
