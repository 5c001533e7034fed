#include "favorites/form4.h"

#include "core/ini_file.h"
#include "core/text_helpers.h"
#include "favorites/favorites_store.h"
#include "favorites/image_loader_binding.h"
#include "favorites/photo_decode.h"
#include "platform/lcl/layout.h"
#include "favorites/photo_files.h"
#include "platform/dynlib.h"
#include "platform/lcl/error_box.h"
#include "platform/lcl/image_control.h"
#include "platform/lcl/pictures.h"
#include "platform/lcl/wait_cursor.h"
#include "platform/message_box.h"
#include "platform/version.h"
#include "screen/form1.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStringList>

#include <cstddef>
#include <exception>

TForm4* Form4 = nullptr;

namespace {

TPictureButton* MakeTile(QWidget* parent, const char* name, int left, int top, int width, int height,
                         const QImage& picture)
{
    auto* tile = new TPictureButton(parent);
    tile->setObjectName(QString::fromLatin1(name));
    tile->setGeometry(left, top, width, height);
    tile->SetPicture(picture);
    return tile;
}

bool English() { return Form1 != nullptr && Form1->English(); }

// Qt makes the first row current when a list without a current row takes the
// focus, and paints it so (a pale highlight): the user would take it for a
// selection that the commands do not see. Here a row is current only while it
// is the selected one, so nothing looks picked until the user picks it. The
// keys still work: the first arrow key from no current row picks the first row.
class FavoritesList final : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QListWidget::focusInEvent(event);
        if (!selectionModel()->hasSelection())
            selectionModel()->clearCurrentIndex();
    }
};

}  // namespace

TForm4::TForm4(QWidget* parent) : QWidget(parent, layout::kSecondaryWindowFlags)
{
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Favorites"));
    setFixedSize(ClientWidth, ClientHeight);
    layout::SetBackground(this, layout::kWhite);

    const QFont small = layout::Font("Verdana", 11);
    Label1 = layout::Label(this, "Label1", 4, 70, 190, 42, layout::Font("Times New Roman", 12), layout::kBlack,
                           Qt::AlignLeft | Qt::AlignTop, true);
    scegli_bt = MakeTile(this, "scegli_bt", 72, 112, 70, 70, ChooseTilePicture());
    elimina_bt = MakeTile(this, "elimina_bt", 4, 112, 71, 70, DeleteTilePicture());
    scegli_lb = layout::Label(this, "scegli_lb", 78, 176, 59, 16, small, layout::kBlack, Qt::AlignHCenter | Qt::AlignTop);
    scegli_lb->setText(QStringLiteral("Scegli"));
    Elimina_lb = layout::Label(this, "Elimina_lb", 12, 175, 52, 16, small, layout::kBlack, Qt::AlignHCenter | Qt::AlignTop);
    Elimina_lb->setText(QStringLiteral("Elimina"));

    Image1 = new TImage(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(144, 112, PreviewWidth, PreviewHeight);
    Image1->SetProportional(true);
    Image1->SetStretch(true);

    Image2 = MakeTile(this, "Image2", 199, 73, 35, 35, DeletePhotoTilePicture());
    Image2->hide();

    ListBox1 = new FavoritesList(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    ListBox1->setGeometry(4, 0, 232, 70);
    ListBox1->setSortingEnabled(false);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);

    CheckBox1 = new QCheckBox(QStringLiteral("Elimina tutti"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(12, 189, 93, 21);
    CheckBox1->setFont(small);
    layout::SetTextColour(CheckBox1, layout::kBlack);
    CheckBox1->setChecked(false);

    setTabOrder(ListBox1, CheckBox1);
    ListBox1->setFocus();

    // Every entry is one line of text in one font: the list lays out in time
    // linear in the number of entries, without measuring each one.
    ListBox1->setUniformItemSizes(true);

    // A selection made by the user (mouse or keys) runs the preview, and so
    // does a click on the entry already selected. The current row is not
    // followed: Qt moves it when the list merely takes the focus. The
    // program's own changes to the list go through SetItemIndex and
    // ShowNames, which run nothing.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, lcl::Handler([this] { SelectionChanged(); }));
    connect(ListBox1, &QListWidget::clicked, this, lcl::Handler([this] { EntryClicked(); }));
    ListBox1->viewport()->installEventFilter(this);
    auto click = [this](void (TForm4::*handler)(QObject*)) {
        return [this, handler](QObject* sender) { lcl::Guarded([&] { (this->*handler)(sender); }); };
    };
    scegli_bt->OnClick = click(&TForm4::scegli_btClick);
    elimina_bt->OnClick = click(&TForm4::elimina_btClick);
    Image2->OnClick = click(&TForm4::Image2Click);
}

bool TForm4::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        lcl::Guarded([this] { FormActivate(this); });
    return QWidget::event(event);
}

bool TForm4::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ListBox1->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
        selectionChangesAtPress_ = selectionChanges_;
    return QWidget::eventFilter(watched, event);
}

void TForm4::SelectionChanged()
{
    ++selectionChanges_;
    // A message about the entry picked before says nothing of this one.
    Label1->clear();
    ListBox1Click(ListBox1);
}

void TForm4::EntryClicked()
{
    // A click that selected a new entry was shown by its selection change.
    if (selectionChanges_ == selectionChangesAtPress_)
        ListBox1Click(ListBox1);
}

void TForm4::SetTexts()
{
    const bool english = English();
    setWindowTitle(english ? QStringLiteral("Favorites handling") : QStringLiteral("Gestione Preferiti"));
    scegli_lb->setText(english ? QStringLiteral("Choose") : QStringLiteral("Scegli"));
    Elimina_lb->setText(english ? QStringLiteral("Delete") : QStringLiteral("Elimina"));
    CheckBox1->setText(english ? QStringLiteral("Delete all") : QStringLiteral("Elimina tutti"));
}

void TForm4::SetMessage(const char* english, const char* italian)
{
    Label1->setText(QString::fromUtf8(English() ? english : italian));
}

void TForm4::FormCreate(QObject*)
{
    SetTexts();
    LoadFavorites();
}

void TForm4::FormActivate(QObject*)
{
    SetTexts();
}

void TForm4::LoadFavorites()
{
    const TIniFile ini(SettingsFileName());
    if (const std::optional<StringArray> names = FavoriteNames(ini))
        ShowNames(*names);
}

int TForm4::ItemIndex() const
{
    const QModelIndexList selected = ListBox1->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return -1;
    const int row = selected.first().row();
    return row >= 0 && static_cast<std::size_t>(row) < keys_.size() ? row : -1;
}

void TForm4::SetItemIndex(int index)
{
    const QSignalBlocker quiet(ListBox1);
    if (index >= 0 && index < ListBox1->count()) {
        ListBox1->setCurrentRow(index);  // selects it: one selection at most
    } else {
        ListBox1->setCurrentRow(-1);
        ListBox1->clearSelection();
    }
}

void TForm4::ShowNames(const std::vector<std::string>& names)
{
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names)
        texts.append(QString::fromStdString(name));
    {
        const QSignalBlocker quiet(ListBox1);
        keys_ = names;
        ListBox1->clear();
        ListBox1->addItems(texts);  // one insertion for the whole list
        ListBox1->setCurrentRow(-1);
        ListBox1->clearSelection();
    }
    // Nothing is selected any more: nothing of an entry stays shown, nor
    // the message about it.
    Image2->hide();
    Image1->ClearPicture();
    Label1->clear();
}

std::string TForm4::SelectedName() const
{
    const int index = ItemIndex();
    return index < 0 ? std::string() : keys_[static_cast<std::size_t>(index)];
}

void TForm4::ListBox1Click(QObject*)
{
    Image2->hide();
    Image1->ClearPicture();
    if (ItemIndex() < 0)
        return;

    std::string jpg;
    {
        const TIniFile ini(SettingsFileName());
        const FavoriteValue favorite = DecodeFavorite(ini, SelectedName());
        if (!favorite.hasPosition || favorite.PhotoBase().empty())
            return;
        jpg = favorite.PhotoBase() + ".jpg";
    }
    // Only the ".jpg" is shown here; a favourite whose photo exists under
    // another extension shows neither icon nor preview.
    if (!PhotoFileExists(jpg))
        return;
    Image2->show();

    if (OsVersionAtLeast5() && SHLoadImageFile != nullptr) {
        Image1->SetBitmap(DecodePhotoForDisplay(jpg));
        // Proportional shrinks a larger photo into the box; a smaller one is
        // shown at its own size from the top-left corner, never enlarged.
        const QImage& photo = Image1->Picture();
        Image1->SetStretch(photo.width() > PreviewWidth || photo.height() > PreviewHeight);
    }
}

void TForm4::scegli_btClick(QObject*)
{
    if (ItemIndex() < 0) {
        SetMessage("Must select one record before!!", "Devi prima selezionare un record !!");
        return;
    }
    const std::string name = SelectedName();
    FavoriteValue favorite;
    {
        const TIniFile ini(SettingsFileName());
        favorite = DecodeFavorite(ini, name);
    }
    if (!favorite.hasPosition)
        return;

    Form1->long_input->setText(QString::fromStdString(FixDecimalSeparator(Trim(favorite.lonText))));
    Form1->lat_input->setText(QString::fromStdString(FixDecimalSeparator(Trim(favorite.latText))));
    // A navigation that runs turns to the new target at its next tick.
    Form1->ReadTargetInputs();

    const std::string said = English() ? "Target setted on " + name + " (" + favorite.value + ")"
                                       : "Settato Target su " + name + " (" + favorite.value + ")";
    Label1->setText(QString::fromStdString(said));
    Form1->RefreshPhotoButton();
}

void TForm4::elimina_btClick(QObject*)
{
    const bool all = CheckBox1->isChecked();
    if (ItemIndex() < 0 && !all) {
        SetMessage("Must select one record before!!", "Devi prima selezionare un record !!");
        return;
    }
    if (ListBox1->count() == 0) {
        Label1->setText(QStringLiteral("zero items"));
        return;
    }
    if (MessageBoxW(this, u"Sure??", u"Attention", MB_YESNO) != IDYES)
        return;

    const TWaitCursor busy;  // a long list takes a second or two
    {
        TIniFile ini(SettingsFileName());
        StringArray names = keys_;
        if (all) {
            RemoveAllFavorites(ini, names);
            ShowNames({});
        } else {
            // A reload while the question was up (the list reloaded from
            // another window) lost the selection: then nothing is deleted.
            const int selected = ItemIndex();
            if (selected < 0)
                return;
            const auto index = static_cast<std::size_t>(selected);
            try {
                RemoveFavorite(ini, names, index);
            } catch (...) {
                // The list shows what was removed before the failure.
                ShowNames(names);
                throw;
            }
            ShowNames(names);
        }
    }
    Image1->ClearPicture();
    Image2->hide();
    SetItemIndex(-1);
    CheckBox1->setChecked(false);
    Form1->RefreshPhotoButton();
}

void TForm4::Image2Click(QObject*)
{
    if (MessageBoxW(this, u"Sure??", u"Attention", MB_YESNO) != IDYES)
        return;
    if (ItemIndex() >= 0) {
        const TIniFile ini(SettingsFileName());
        if (!DeleteFavoritePhoto(ini, SelectedName()))
            return;
    }
    Image2->hide();
    Image1->ClearPicture();
    Form1->RefreshPhotoButton();
}
