#pragma once

#include <fx.h>

#include <array>
#include <string>
#include <vector>

class CEEPromType;
class CEEPromTypes;
class CSpiApp;

// The modal device-definitions editor: the names of the memory catalogue
// beside a form with every field of the selected type, and the commands New,
// Update and Delete. Each command changes the catalogue at once and marks it
// modified, so that the application writes it when it ends; closing the
// dialog undoes nothing. A run that changed the catalogue also writes it as it
// closes, so that a file that cannot be written is reported while the user is
// there to hear it.
class CEEPromWindow : public FX::FXDialogBox
{
    FXDECLARE(CEEPromWindow)

public:
    enum
    {
        ID_BULK_ERASE = FX::FXDialogBox::ID_LAST,
        ID_SECTOR_ERASE,
        ID_BLOCK_ERASE,
        ID_PAGE_ERASE,
        ID_TYPE_LIST,
        ID_NEW,
        ID_DELETE,
        ID_UPDATE,
        ID_MODES,
        ID_LEVELS,
        ID_FAMILY,
        ID_ADDRESS_BYTES,
        ID_LAST
    };

    explicit CEEPromWindow(FX::FXWindow* owner);
    ~CEEPromWindow() override;

    FX::FXuint execute(FX::FXuint placement = FX::PLACEMENT_CURSOR) override;

    long OnCmdSelect(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdNew(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdDelete(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdUpdate(FX::FXObject*, FX::FXSelector, void*);
    long OnUpdEraseCheck(FX::FXObject*, FX::FXSelector, void*);
    long OnUpdModes(FX::FXObject*, FX::FXSelector, void*);
    long OnUpdLevels(FX::FXObject*, FX::FXSelector, void*);
    long OnCmdListChoice(FX::FXObject*, FX::FXSelector, void*);

protected:
    CEEPromWindow() = default;

private:
    static constexpr int kEraseKinds = 4;   // bulk, sector, block, page
    static constexpr int kCapabilities = 7; // SPI modes 0-3, 5.0V, 3.3V, 2.5V

    // One erase command of the form; the unit size counts for sector and
    // block only. Numbers are held as typed and read when Update is pressed,
    // so that one that does not fit its field is refused instead of wrapped.
    struct EraseForm
    {
        bool enabled = false;
        FX::FXString time;
        FX::FXString unitSize;
        FX::FXDataTarget timeTarget;
        FX::FXDataTarget unitTarget;
        FX::FXCheckButton* check = nullptr;
        FX::FXTextField* timeField = nullptr;
        FX::FXTextField* unitField = nullptr;
    };

    void BuildForm(FX::FXComposite* parent);
    // The application's catalogue. A look-up refills an emptied catalogue
    // with the built-in types; the list then shows them at once.
    CEEPromTypes& Catalogue();
    void FillList(const CEEPromTypes& types);
    void MakeCurrent(FX::FXint index);
    void RefreshForm();
    void ClearForm();
    void MarkChanged();
    void ReadEraseChecks();
    void ReadCapabilities();
    // The record the form holds; the translated reason of every number that
    // does not fit its field goes into problems.
    CEEPromType FormType(std::vector<std::string>& problems) const;
    // The translated warnings the form earns, in the order they are shown.
    std::vector<std::string> FormProblems() const;

    CSpiApp* m_pApp = nullptr; // never null once built
    // A command of this run changed the catalogue.
    bool m_bChanged = false;

    FX::FXString m_sName;
    FX::FXint m_iFamily = 0;
    FX::FXString m_sSize;
    FX::FXString m_sPageSize;
    FX::FXint m_iAddressIndex = 0;
    std::array<EraseForm, kEraseKinds> m_aErase;
    FX::FXushort m_wModes = 0;

    FX::FXDataTarget m_oNameTarget;
    FX::FXDataTarget m_oSizeTarget;
    FX::FXDataTarget m_oPageSizeTarget;

    FX::FXList* m_pTypeList = nullptr;
    // Not bound to the form through data targets: a family or address width
    // from a hand-edited file can lie outside the lists, and the toolkit
    // aborts on a current item out of range.
    FX::FXListBox* m_pFamilies = nullptr;
    FX::FXListBox* m_pAddressBytes = nullptr;
    std::array<FX::FXCheckButton*, kCapabilities> m_aCapabilities{};
};
