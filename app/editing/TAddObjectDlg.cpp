// The add-objects dialog and the row mover it shares with the wizard.
#include "app/editing/TAddObjectDlg.h"

#include "app/editing/TEditingCatalogue.h"
#include "app/editing/TObjectList.h"
#include "app/model/TNamePatterns.h"
#include "app/shell/iface/TShellHooks.h"
#include "app/support/QMApplication.h"
#include "app/support/QMDialogKeys.h"
#include "app/support/QMTools.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace tavil {

namespace {

// Per-kind texts of the dialog: the window caption, the instruction above the lists and the
// captions of the left and right lists, where an ampersand marks the mnemonic that moves focus to
// the label's buddy list.
struct KindTexts {
    const char* caption;
    const char* description;
    const char* left;
    const char* right;
};

// Indexed by the dialog's kind; the constructor clamps the kind into 0 … 6, so every index it uses
// stays inside this table.
const KindTexts kTexts[7] = {
    {"Add Tables...", "Please select the tables you want to add.", "Available &Tables:", "Tables a&dded:"},
    {"Add Views...", "Please select the views you want to add.", "Available &Views:", "Views a&dded:"},
    {"Add Stored Procedures...", "Please select the stored procedures you want to add.",
     "Available &Stored Procedures:", "Stored Procedures a&dded:"},
    {"Add Defaults...", "Please select the defaults you want to add.", "Available Defa&ults:", "Defaults a&dded:"},
    {"Add Rules...", "Please select the rules you want to add.", "Available R&ules:", "Rules a&dded:"},
    {"Add User Defined Datatypes...", "Please select the user defined datatypes you want to add.",
     "Available &User Defined Datatypes:", "User Defined Datatypes a&dded:"},
    {"Add User Defined Functions...", "Please select the user defined functions you want to add.",
     "Available &User Defined Functions:", "User Defined Functions a&dded:"},
};

// Holds a list's painting back until the end of a batch of changes.
class TUpdateBatch {
public:
    // The earlier state is remembered and restored, not simply switched back on, so a batch opened
    // on a widget whose painting is already held keeps it held when the batch ends.
    explicit TUpdateBatch(QWidget* w) : w_(w), was_(w->updatesEnabled()) { w_->setUpdatesEnabled(false); }
    ~TUpdateBatch() { w_->setUpdatesEnabled(was_); }
    // Copying is refused so that exactly one guard restores the state, once, when it leaves scope.
    TUpdateBatch(const TUpdateBatch&) = delete;
    TUpdateBatch& operator=(const TUpdateBatch&) = delete;

private:
    QWidget* w_;
    bool was_;
};

// Replaces every row of `to` with a copy of the name, owner and kind of each row of `from`, then
// sorts `to`; `from` is only read, and an empty `from` leaves `to` empty.
void copyRows(const TObjectList& from, TObjectList& to)
{
    to.clear();
    for (int i = 0; i < from.RowCount(); ++i) {
        const QTreeWidgetItem* row = from.Row(i);
        to.AddObject(TObjectList::Name(row), TObjectList::Owner(row), TObjectList::Kind(row));
    }
    to.SortRows();
}

// Return in the filter box only ends the typing; it does not press the dialog's OK.
class TKeepReturn : public QObject {
public:
    using QObject::QObject;

protected:
    // A Return or Enter key press is swallowed here, before the line edit and the dialog see it,
    // so the default OK button is not pressed; every other event goes on to the base filter.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Uses the top-level window of the given parent so the dialog is centred over the whole window and
// not over a child control; with no parent it falls back to the shell's main widget, and to no
// parent when there is no shell host either.
QWidget* dialogParent(QWidget* parent)
{
    if (parent) return parent->window();
    if (TShellHost* host = ShellHost()) return host->MainWidget();
    return nullptr;
}

}  // namespace

void MoveSelectedRows(TObjectList* source, TObjectList* destination)
{
    THourglass hourglass;
    // With nothing selected the move ends here and both lists stay as they were.
    const QList<QTreeWidgetItem*> selected = source->selectedItems();
    if (selected.isEmpty()) return;
    // selectedItems() follows the order of selecting; the rows move in the list's order.
    QList<QTreeWidgetItem*> rows;
    for (int i = 0; i < source->RowCount(); ++i)
        if (source->Row(i)->isSelected()) rows.append(source->Row(i));
    // Keeps the row last added to the destination, so it can be scrolled to once the batches end;
    // it stays null only when no row moved.
    QTreeWidgetItem* last = nullptr;
    {
        // Both guards live in this inner block, so painting resumes in both lists before the
        // scroll below needs the final layout.
        TUpdateBatch sourceBatch(source);
        TUpdateBatch destinationBatch(destination);
        for (QTreeWidgetItem* row : rows) {
            // Name, owner and kind are read from the source row before it is deleted on the next
            // line.
            last = destination->AddObject(TObjectList::Name(row), TObjectList::Owner(row), TObjectList::Kind(row));
            // Deleting a QTreeWidgetItem takes it out of its tree, so this is how the row leaves
            // the source list.
            delete row;
        }
        // Sorting once after all additions costs one sort; `last` still points at the moved row
        // wherever the sort put it.
        destination->SortRows();
    }
    if (last) destination->scrollToItem(last);
}

// A kind outside 0 … 6 falls back to 0: for instance kind 9 or -1 shows the Tables texts, and the
// same clamped value is used for the catalogue query and for the rows' kind.
TAddObjectDlg::TAddObjectDlg(int kind, QWidget* parent)
    : QDialog(dialogParent(parent), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      kind_(kind < 0 || kind > 6 ? 0 : kind)
{
    setObjectName(QStringLiteral("TAddObjectDlg"));
    const KindTexts& t = kTexts[kind_];
    setWindowTitle(QString::fromLatin1(t.caption));
    // The application's dialog font, when one is set, is used at 8 points; otherwise the platform
    // font stays.
    if (!QMApp().DialogFont.isEmpty()) {
        QFont f(QMApp().DialogFont);
        f.setPointSize(8);
        setFont(f);
    }

    lblDescription_ = new QLabel(QString::fromLatin1(t.description), this);
    lblDescription_->setObjectName(QStringLiteral("lblDescription"));
    lvLeft_ = new TObjectList(QStringLiteral("Object"), 95, 45, this);
    lvLeft_->setObjectName(QStringLiteral("lvLeft"));
    lvRight_ = new TObjectList(QStringLiteral("Object"), 95, 50, this);
    lvRight_->setObjectName(QStringLiteral("lvRight"));
    lvLeft_->FitNameColumn();
    lvRight_->FitNameColumn();
    lblLeft_ = new QLabel(QString::fromLatin1(t.left), this);
    lblLeft_->setObjectName(QStringLiteral("lblLeft"));
    lblLeft_->setBuddy(lvLeft_);
    lblRight_ = new QLabel(QString::fromLatin1(t.right), this);
    lblRight_->setObjectName(QStringLiteral("lblRight"));
    lblRight_->setBuddy(lvRight_);

    // Every button is made with auto-default off, so only the OK button, made default below,
    // reacts to Return in the dialog.
    auto button = [this](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    cmdAdd_ = button(QStringLiteral("&Add >"), "cmdAdd");
    cmdAddAll_ = button(QStringLiteral("Add A&ll >>"), "cmdAddAll");
    cmdRemove_ = button(QStringLiteral("< &Remove"), "cmdRemove");
    cmdRemoveAll_ = button(QStringLiteral("<< R&emove All"), "cmdRemoveAll");
    cmdOK_ = button(QStringLiteral("&OK"), "cmdOK");
    cmdCancel_ = button(QStringLiteral("&Cancel"), "cmdCancel");
    cmdOK_->setDefault(true);

    txtFilter_ = new QLineEdit(this);
    txtFilter_->setObjectName(QStringLiteral("txtFilter"));
    txtFilter_->setPlaceholderText(QStringLiteral("a name pattern, e.g. dbo.Order* or sales.*"));
    txtFilter_->setClearButtonEnabled(true);
    // The filter object is parented to the line edit, so it is deleted together with it.
    txtFilter_->installEventFilter(new TKeepReturn(txtFilter_));
    auto* lblFilter = new QLabel(QStringLiteral("&Filter:"), this);
    lblFilter->setBuddy(txtFilter_);
    cmdPattern_ = button(QStringLiteral("Add as &Pattern"), "cmdPattern");
    cmdPattern_->setToolTip(QStringLiteral("Keep the pattern in the command file instead of the objects it "
                                           "matches now: objects added to the database later are scripted too"));
    lblPatterns_ = new QLabel(this);
    lblPatterns_->setObjectName(QStringLiteral("lblPatterns"));
    lblPatterns_->setWordWrap(true);
    auto* filterRow = new QHBoxLayout;
    filterRow->setSpacing(8);
    filterRow->addWidget(lblFilter);
    filterRow->addWidget(txtFilter_, 1);
    filterRow->addWidget(cmdPattern_);

    // The stretches above and below centre the four move buttons vertically between the two lists.
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    for (QPushButton* b : {cmdAdd_, cmdAddAll_, cmdRemove_, cmdRemoveAll_}) {
        b->setFixedWidth(100);
        moves->addWidget(b);
    }
    moves->addStretch(1);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(3);
    grid->addWidget(lblLeft_, 0, 0);
    grid->addWidget(lblRight_, 0, 2);
    grid->addWidget(lvLeft_, 1, 0);
    grid->addLayout(moves, 1, 1);
    grid->addWidget(lvRight_, 1, 2);
    // Only the two list columns stretch; the column of move buttons keeps its width when the
    // dialog is widened.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblPatterns_, 1);
    for (QPushButton* b : {cmdOK_, cmdCancel_}) {
        b->setFixedWidth(80);
        bottom->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(lblDescription_);
    layout->addLayout(filterRow);
    layout->addLayout(grid, 1);
    layout->addLayout(bottom);

    // The dialog opens at its classic size and may be made larger; it widens by itself when the
    // names need it (see LoadObjects).
    setMinimumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    // The size grip lets the dialog be enlarged beyond its minimum from the bottom-right corner.
    setSizeGripEnabled(true);

    connect(cmdAdd_, &QPushButton::clicked, this, &TAddObjectDlg::AddSelected);
    connect(cmdAddAll_, &QPushButton::clicked, this, &TAddObjectDlg::AddAll);
    connect(cmdRemove_, &QPushButton::clicked, this, &TAddObjectDlg::RemoveSelected);
    connect(cmdRemoveAll_, &QPushButton::clicked, this, &TAddObjectDlg::RemoveAll);
    // Typing in the filter box goes through SetFilter, which hides non-matching left rows and
    // refreshes the button states.
    connect(txtFilter_, &QLineEdit::textChanged, this, &TAddObjectDlg::SetFilter);
    connect(cmdPattern_, &QPushButton::clicked, this, &TAddObjectDlg::AddFilterAsPattern);
    connect(cmdOK_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Any change of selection in either list re-evaluates which moves are possible.
    connect(lvLeft_, &QTreeWidget::itemSelectionChanged, this, &TAddObjectDlg::UpdateButtons);
    connect(lvRight_, &QTreeWidget::itemSelectionChanged, this, &TAddObjectDlg::UpdateButtons);
    // A double-click selects the clicked row first, so the add moves that row together with any
    // others already selected.
    connect(lvLeft_, &QTreeWidget::itemDoubleClicked, this, [this] { AddSelected(); });
    connect(lvRight_, &QTreeWidget::itemDoubleClicked, this, [this] { RemoveSelected(); });

    TQMDialogKeys::Install(this, kHelpContext);
    // Both lists are empty at this point, so all four move buttons and the pattern button start
    // disabled.
    UpdateButtons();
}

// The hourglass covers only the catalogue query; if CatalogueObjects raises, LoadObjects is never
// reached and both lists stay empty.
void TAddObjectDlg::Load(const TDMOServer& server, const QString& database, const TObjectList& chosen)
{
    QList<QPair<QString, QString>> available;
    {
        THourglass hourglass;
        available = CatalogueObjects(server, kind_, database);
    }
    LoadObjects(available, chosen);
}

// The right list is filled first because the left list is built by skipping every catalogue pair
// the right list already contains.
void TAddObjectDlg::LoadObjects(const QList<QPair<QString, QString>>& available, const TObjectList& chosen)
{
    THourglass hourglass;
    TUpdateBatch leftBatch(lvLeft_);
    TUpdateBatch rightBatch(lvRight_);
    copyRows(chosen, *lvRight_);
    lvLeft_->clear();
    for (const auto& [name, owner] : available)
        if (!lvRight_->ContainsObject(name, owner)) lvLeft_->AddObject(name, owner, kind_);
    lvLeft_->SortRows();
    // The current filter text is applied again to the fresh left rows so the lists agree with the
    // filter box.
    applyFilter();
    UpdateButtons();
    // Run last, because the width wanted depends on the names just loaded.
    fitToNames();
}

// Widens the dialog only, never narrows it: with both lists needing 300 pixels, wanted is 2 × 300
// + 136 = 736; a 489-pixel dialog on a 1920-pixel screen (limit 1728) becomes 736 wide, while one
// already 800 wide is left alone.
void TAddObjectDlg::fitToNames()
{
    // Each list as wide as its longest name and the owner column need, within the screen.
    auto listWidth = [](const TObjectList* list) {
        return list->NamesWidth() + list->columnWidth(1) + 2 * list->frameWidth() +
               list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) + 2;
    };
    // Margins, the move buttons' column and the spacing around it take what the lists leave.
    const int around = 2 * 10 + 100 + 2 * 8;
    // The wider of the two lists sets the width of both, since the grid stretches both list
    // columns equally.
    const int lists = std::max(listWidth(lvLeft_), listWidth(lvRight_));
    int wanted = 2 * lists + around;
    if (wanted <= width()) return;
    // The width is capped at nine tenths of the screen's available width, so a very long name
    // cannot push the dialog off screen.
    if (const QScreen* screen = this->screen()) wanted = std::min(wanted, screen->availableGeometry().width() * 9 / 10);
    if (wanted > width()) resize(wanted, height());
}

void TAddObjectDlg::WriteBack(TObjectList& list) const
{
    TUpdateBatch batch(&list);
    copyRows(*lvRight_, list);
}

// The pattern button needs a non-blank trimmed pattern not already kept, letter case ignored:
// after keeping "dbo.*", typing "DBO.*" leaves it disabled. Add All counts only the rows the
// filter shows.
void TAddObjectDlg::UpdateButtons()
{
    const QString pattern = txtFilter_->text().trimmed();
    cmdPattern_->setEnabled(!pattern.isEmpty() && !patterns_.contains(pattern, Qt::CaseInsensitive));
    cmdAdd_->setEnabled(lvLeft_->SelectedCount() > 0);
    cmdAddAll_->setEnabled(visibleLeftRows() > 0);
    cmdRemove_->setEnabled(lvRight_->SelectedCount() > 0);
    cmdRemoveAll_->setEnabled(lvRight_->RowCount() > 0);
}

void TAddObjectDlg::AddSelected()
{
    // The states are refreshed first, so a call from a double-click or from other code tests the
    // lists as they are now and not as they were when the buttons were last updated.
    UpdateButtons();
    if (!cmdAdd_->isEnabled()) return;
    MoveSelectedRows(lvLeft_, lvRight_);
    UpdateButtons();
}

// Only the rows the filter shows are moved; rows hidden by the filter stay on the left.
void TAddObjectDlg::AddAll()
{
    UpdateButtons();
    if (!cmdAddAll_->isEnabled()) return;
    // All the rows the filter shows.
    lvLeft_->clearSelection();
    for (int i = 0; i < lvLeft_->RowCount(); ++i)
        if (!lvLeft_->Row(i)->isHidden()) lvLeft_->Row(i)->setSelected(true);
    AddSelected();
}

// Rows moved back to the left may not match the current filter, so the filter is applied again
// after the move to hide them.
void TAddObjectDlg::RemoveSelected()
{
    UpdateButtons();
    if (!cmdRemove_->isEnabled()) return;
    MoveSelectedRows(lvRight_, lvLeft_);
    applyFilter();
    UpdateButtons();
}

void TAddObjectDlg::RemoveAll()
{
    UpdateButtons();
    if (!cmdRemoveAll_->isEnabled()) return;
    lvRight_->selectAll();
    RemoveSelected();
}

// When the text differs, setText emits textChanged, which re-enters this slot with equal text and
// applies the filter there; UpdateButtons then runs in both calls.
void TAddObjectDlg::SetFilter(const QString& pattern)
{
    if (txtFilter_->text() != pattern) txtFilter_->setText(pattern);  // comes back here
    else applyFilter();
    UpdateButtons();
}

// A row hidden by the pattern is also deselected, so Add cannot move a row the user no longer
// sees; an empty pattern shows every row.
void TAddObjectDlg::applyFilter()
{
    const QString pattern = txtFilter_->text().trimmed();
    TUpdateBatch batch(lvLeft_);
    for (int i = 0; i < lvLeft_->RowCount(); ++i) {
        QTreeWidgetItem* row = lvLeft_->Row(i);
        // NameMatches receives the owner and the name separately, together with the pattern.
        const bool hide = !pattern.isEmpty() && !NameMatches(pattern, TObjectList::Owner(row), TObjectList::Name(row));
        if (hide) row->setSelected(false);
        row->setHidden(hide);
    }
}

int TAddObjectDlg::visibleLeftRows() const
{
    int count = 0;
    for (int i = 0; i < lvLeft_->RowCount(); ++i)
        if (!lvLeft_->Row(i)->isHidden()) ++count;
    return count;
}

// The pattern is stored trimmed; clearing the box afterwards emits textChanged, which shows every
// left row again and disables the pattern button.
void TAddObjectDlg::AddFilterAsPattern()
{
    UpdateButtons();
    if (!cmdPattern_->isEnabled()) return;
    patterns_.append(txtFilter_->text().trimmed());
    // The caption lists every pattern kept so far, comma separated, in the order they were added.
    lblPatterns_->setText(QStringLiteral("Patterns to keep: %1").arg(patterns_.join(QStringLiteral(", "))));
    txtFilter_->clear();
}

// The dialog lives on the stack for the one run. An error from Load escapes before exec; on Cancel
// the function returns before WriteBack, so the list and `patterns` stay as they were.
bool RunAddObjectsDialog(int kind, const TDMOServer& server, TObjectList& list, const QString& database,
                         QWidget* parent, QStringList* patterns)
{
    TAddObjectDlg dlg(kind, parent);
    dlg.Load(server, database, list);
    if (dlg.exec() != QDialog::Accepted) return false;
    dlg.WriteBack(list);
    // Patterns are reported only when the caller passed a place for them.
    if (patterns) *patterns = dlg.Patterns();
    return true;
}

}  // namespace tavil
