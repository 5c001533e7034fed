// The favourites window: the list of favourites kept in the settings file,
// with choose (the favourite becomes the target), delete one or all with their
// photos, a preview of the selected favourite's ".jpg" and the delete-photo
// icon. Messages go to its own label, questions to message boxes over it.
//
// It holds no copy of the favourites beyond the names in its list: every value
// is read from the settings file when a command needs it. Made hidden at
// start-up; the main window's "Gest favorites" shows it.
//
// The selection is only ever what the user picked, and the entry the commands
// act on. Qt would make a row current whenever the list takes the focus
// (window activation, focus back from a message box) and paint it as if
// picked; the list here drops such a current row, so no row looks picked
// until the user picks one. The message line speaks of the entry picked: it
// is cleared when the selection or the list changes.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QCheckBox;
class QEvent;
class QLabel;
class QListWidget;
class TImage;
class TPictureButton;

class TForm4 : public QWidget {
public:
    static constexpr int ClientWidth = 240;
    static constexpr int ClientHeight = 210;
    // The preview box: a larger photo is shrunk into it, a smaller one is not enlarged.
    static constexpr int PreviewWidth = 90;
    static constexpr int PreviewHeight = 80;

    // Builds the window from its layout; FormCreate is run by the start-up.
    explicit TForm4(QWidget* parent = nullptr);

    // Texts in the current language, then the list from the settings file.
    void FormCreate(QObject* sender);
    // Each time the window becomes active: the texts in the current language.
    void FormActivate(QObject* sender);
    // Fills the list with the favourites' names; left as it is when the file
    // has none.
    void LoadFavorites();

    void ListBox1Click(QObject* sender);   // selection: icon and preview
    void scegli_btClick(QObject* sender);  // choose
    void elimina_btClick(QObject* sender); // delete one, or all
    void Image2Click(QObject* sender);     // delete the selected favourite's photo

    // The entry the user selected, -1 for none; setting it runs no command.
    // The list's current row does not count: focus alone never selects.
    int ItemIndex() const;
    void SetItemIndex(int index);

    // --- controls, in the layout's order (later ones lie above earlier ones)
    QLabel* Label1 = nullptr;              // messages
    TPictureButton* scegli_bt = nullptr;   // choose
    TPictureButton* elimina_bt = nullptr;  // delete
    QLabel* scegli_lb = nullptr;
    QLabel* Elimina_lb = nullptr;
    TImage* Image1 = nullptr;              // photo preview
    TPictureButton* Image2 = nullptr;      // delete-photo icon
    QListWidget* ListBox1 = nullptr;       // the favourites' names
    QCheckBox* CheckBox1 = nullptr;        // "Delete all"

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetTexts();
    void SetMessage(const char* english, const char* italian);
    // The list shows exactly these names, in order, none selected, and the
    // preview and the delete-photo icon go with it (nothing shown).
    void ShowNames(const std::vector<std::string>& names);
    std::string SelectedName() const;
    void SelectionChanged();
    void EntryClicked();

    // The stored key of each listed entry, in list order, as the settings file
    // holds it (byte for byte). The shown text cannot stand in for it: a name
    // that is not UTF-8 is shown with replacement characters. Only ShowNames
    // changes the list's entries, and it changes both together.
    std::vector<std::string> keys_;
    // Selection changes so far, and their number when the mouse was last
    // pressed on the list: a click that changed nothing is a click on the
    // entry already selected, which shows its preview afresh; any other click
    // was already handled as a selection change.
    unsigned selectionChanges_ = 0;
    unsigned selectionChangesAtPress_ = 0;
};

// The favourites window; made by the start-up.
extern TForm4* Form4;
