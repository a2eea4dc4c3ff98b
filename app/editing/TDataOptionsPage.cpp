// The Data Options page: its controls, loading and collecting, and the two editable tables.
#include "app/editing/TDataOptionsPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace tavil {

namespace {

// Indexed by kind number. The seven entries match the 0–6 loops in Options and in TKindDelegate.
const char* const kKindNames[7] = {"Tables", "Views", "Stored Procedures", "Defaults", "Rules",
                                   "User Defined Datatypes", "User Defined Functions"};

// The Kind cell shows the name as its text and keeps the kind number under this role. Draft reads
// the role, never the text.
constexpr int kKindRole = Qt::UserRole;

// A filter's table: an editable box offering the tables the owner names; any text may be typed.
class TTableDelegate : public QStyledItemDelegate {
public:
    // source_ refers to the page's tableSource_ member rather than holding a copy, so a source
    // given by SetTableSource after the delegate exists is still used.
    TTableDelegate(std::function<QStringList()>& source, QObject* parent) : QStyledItemDelegate(parent), source_(source) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setEditable(true);
        // Typed text is not added to the list; it still reaches the cell through currentText.
        box->setInsertPolicy(QComboBox::NoInsert);
        // The list is asked for each time an editor opens. An unset source adds nothing, leaving a
        // plain editable box.
        if (source_) box->addItems(source_());
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QComboBox*>(editor)->setEditText(index.data().toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // The cell receives the text already trimmed.
        model->setData(index, static_cast<QComboBox*>(editor)->currentText().trimmed());
    }

private:
    std::function<QStringList()>& source_;
};

// A pattern's kind: a list of the seven kind names; the kind number rides along in kKindRole.
class TKindDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        for (int kind = 0; kind < 7; ++kind) box->addItem(TDataOptionsPage::KindName(kind));
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        // A cell without role data reads as 0, so the box opens on Tables.
        static_cast<QComboBox*>(editor)->setCurrentIndex(index.data(kKindRole).toInt());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // Both the number and the name are stored, so that the shown text and the value Draft
        // reads stay in step.
        const int kind = static_cast<QComboBox*>(editor)->currentIndex();
        model->setData(index, kind, kKindRole);
        model->setData(index, TDataOptionsPage::KindName(kind));
    }
};

// Starts with no rows. AnyKeyPressed among the edit triggers lets typing into a selected cell
// begin editing.
QTableWidget* newTable(const QStringList& headers, QWidget* parent)
{
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    table->horizontalHeader()->setHighlightSections(false);
    // Room for a few rows and readable columns; a smaller window scrolls the page instead.
    table->setMinimumSize(340, 90);
    return table;
}

QPushButton* newButton(const QString& text, const char* name, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Keeps the buttons from becoming the default button, so Enter pressed in the page does not
    // click them.
    b->setAutoDefault(false);
    return b;
}

// A table beside a column of two buttons.
QWidget* tableWithButtons(QTableWidget* table, QPushButton* add, QPushButton* remove, QLabel* note)
{
    // Created without a parent; addTab in the constructor reparents it into the tab widget.
    auto* page = new QWidget;
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(4);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->addWidget(table, 0, 0);
    grid->addLayout(buttons, 0, 1);
    // The note spans both columns under the table. Row and column 0 get the stretch, so spare room
    // goes to the table.
    if (note) grid->addWidget(note, 1, 0, 1, 2);
    grid->setRowStretch(0, 1);
    grid->setColumnStretch(0, 1);
    return page;
}

}  // namespace

QString TDataOptionsPage::KindName(int kind)
{
    // Any kind outside 0–6 gives empty text.
    return kind >= 0 && kind < 7 ? QString::fromLatin1(kKindNames[kind]) : QString();
}

TDataOptionsPage::TDataOptionsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pData"));
    spnRows_ = new QSpinBox(this);
    spnRows_->setObjectName(QStringLiteral("spnRowsPerInsert"));
    // The same limits Options clamps to, so a spin box value is never changed on the way to
    // TDBDataOptions.
    spnRows_->setRange(1, TDBDataOptions::MaxRowsPerInsert);
    spnRows_->setToolTip(QStringLiteral("Rows written in one INSERT ... VALUES statement (sources of SQL Server 2008 "
                                        "or later; 1 writes a statement per row)"));
    spnJobs_ = new QSpinBox(this);
    spnJobs_->setObjectName(QStringLiteral("spnJobs"));
    spnJobs_->setRange(1, TDBDataOptions::MaxJobs);
    spnJobs_->setToolTip(QStringLiteral("Connections that read table rows at the same time; the script is the same"));
    // Wide enough for five digits plus room for the arrows.
    for (QSpinBox* box : {spnRows_, spnJobs_}) box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 40);
    // Short captions keep the page as narrow as the window's other pages; the tips say more.
    chkOrder_ = new QCheckBox(QStringLiteral("&Order rows"), this);
    chkOrder_->setObjectName(QStringLiteral("chkOrderRows"));
    chkOrder_->setToolTip(QStringLiteral("By the primary key, else the clustered index, else every column: the rows "
                                         "come out in the same order at every run"));
    chkDates_ = new QCheckBox(QStringLiteral("Script &dates in headers"), this);
    chkDates_->setObjectName(QStringLiteral("chkScriptDates"));
    chkDates_->setToolTip(QStringLiteral("\"Script Date: ...\" in the header lines; without it an unchanged database "
                                         "gives the same script at every run"));
    auto* lblRows = new QLabel(QStringLiteral("Rows per &INSERT:"), this);
    lblRows->setBuddy(spnRows_);
    auto* lblJobs = new QLabel(QStringLiteral("&Connections reading rows:"), this);
    lblJobs->setBuddy(spnJobs_);

    auto* settings = new QGridLayout;
    settings->setHorizontalSpacing(10);
    settings->setVerticalSpacing(6);
    settings->addWidget(lblRows, 0, 0);
    settings->addWidget(spnRows_, 0, 1);
    settings->addWidget(chkOrder_, 0, 3);
    settings->addWidget(lblJobs, 1, 0);
    settings->addWidget(spnJobs_, 1, 1);
    settings->addWidget(chkDates_, 1, 3);
    settings->setColumnMinimumWidth(2, 10);
    settings->setColumnStretch(4, 1);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("tabDataLists"));
    tabs_->addTab(buildFilters(), QStringLiteral("Row &Filters"));
    tabs_->addTab(buildPatterns(), QStringLiteral("Name &Patterns"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    layout->addLayout(settings);
    layout->addWidget(tabs_, 1);

    // Connected only after every control exists. The Load call below fires these signals, but
    // loading_ keeps Changed from being sent.
    for (QSpinBox* box : {spnRows_, spnJobs_}) connect(box, &QSpinBox::valueChanged, this, &TDataOptionsPage::edited);
    for (QCheckBox* box : {chkOrder_, chkDates_}) connect(box, &QCheckBox::toggled, this, &TDataOptionsPage::edited);
    // Fills the controls and tables from default settings, so the page starts in the same state as
    // after any Load.
    Load(TDBDataOptions());
}

QWidget* TDataOptionsPage::buildFilters()
{
    tblFilters_ = newTable({QStringLiteral("Table"), QStringLiteral("WHERE")}, this);
    tblFilters_->setObjectName(QStringLiteral("tblFilters"));
    // Only the Table column gets the drop-down editor; the WHERE column keeps the default text
    // editor.
    tblFilters_->setItemDelegateForColumn(FilterTableColumn, new TTableDelegate(tableSource_, tblFilters_));
    tblFilters_->horizontalHeader()->resizeSection(FilterTableColumn, 170);
    tblFilters_->horizontalHeader()->setStretchLastSection(true);
    auto* add = newButton(QStringLiteral("&Add Filter"), "cmdAddFilter", this);
    cmdRemoveFilter_ = newButton(QStringLiteral("&Remove"), "cmdRemoveFilter", this);
    lblFilterProblem_ = new QLabel(this);
    lblFilterProblem_->setObjectName(QStringLiteral("lblFilterProblem"));
    lblFilterProblem_->setWordWrap(true);
    connect(add, &QPushButton::clicked, this, &TDataOptionsPage::AddFilterRow);
    connect(cmdRemoveFilter_, &QPushButton::clicked, this, &TDataOptionsPage::RemoveFilterRows);
    // Each cell edit re-marks every filter row before Changed is sent. markFilterProblems blocks
    // the table's signals while it recolours cells; otherwise its setForeground calls would raise
    // itemChanged again.
    connect(tblFilters_, &QTableWidget::itemChanged, this, [this] {
        markFilterProblems();
        edited();
    });
    // Remove is enabled only while some cell is selected.
    connect(tblFilters_, &QTableWidget::itemSelectionChanged, this,
            [this] { cmdRemoveFilter_->setEnabled(!tblFilters_->selectedItems().isEmpty()); });
    return tableWithButtons(tblFilters_, add, cmdRemoveFilter_, lblFilterProblem_);
}

QWidget* TDataOptionsPage::buildPatterns()
{
    tblPatterns_ = newTable({QStringLiteral("Kind"), QStringLiteral("Pattern"), QStringLiteral("Exclude")}, this);
    tblPatterns_->setObjectName(QStringLiteral("tblPatterns"));
    tblPatterns_->setItemDelegateForColumn(PatternKindColumn, new TKindDelegate(tblPatterns_));
    QHeaderView* header = tblPatterns_->horizontalHeader();
    header->resizeSection(PatternKindColumn, 150);
    header->setSectionResizeMode(PatternTextColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(PatternExcludeColumn, QHeaderView::ResizeToContents);
    auto* add = newButton(QStringLiteral("&Add Pattern"), "cmdAddPattern", this);
    cmdRemovePattern_ = newButton(QStringLiteral("&Remove"), "cmdRemovePattern", this);
    auto* note = new QLabel(QStringLiteral("* and % stand for any characters; a pattern without \".\" matches the "
                                           "name under any owner."),
                            this);
    note->setWordWrap(true);
    connect(add, &QPushButton::clicked, this, &TDataOptionsPage::AddPatternRow);
    connect(cmdRemovePattern_, &QPushButton::clicked, this, &TDataOptionsPage::RemovePatternRows);
    // Pattern edits only send Changed; pattern rows get no problem marking.
    connect(tblPatterns_, &QTableWidget::itemChanged, this, &TDataOptionsPage::edited);
    connect(tblPatterns_, &QTableWidget::itemSelectionChanged, this,
            [this] { cmdRemovePattern_->setEnabled(!tblPatterns_->selectedItems().isEmpty()); });
    return tableWithButtons(tblPatterns_, add, cmdRemovePattern_, note);
}

void TDataOptionsPage::Load(const TDBDataOptions& options)
{
    // The earlier flag is restored at the end rather than cleared, so a Load made while loading_
    // is already set leaves it set.
    const bool was = loading_;
    loading_ = true;
    spnRows_->setValue(options.RowsPerInsert);
    spnJobs_->setValue(options.Jobs);
    chkOrder_->setChecked(options.OrderRows);
    chkDates_->setChecked(options.ScriptDates);
    // Clearing the rows also clears the selection, which is why both Remove buttons are disabled
    // below.
    tblFilters_->setRowCount(0);
    for (const TDBRowFilter& f : options.RowFilters) appendFilter(f);
    tblPatterns_->setRowCount(0);
    for (const TDBNamePattern& p : options.NamePatterns) appendPattern(p);
    // Marks the loaded rows at once, so problem rows in the loaded settings show red without any
    // edit.
    markFilterProblems();
    cmdRemoveFilter_->setEnabled(false);
    cmdRemovePattern_->setEnabled(false);
    loading_ = was;
}

TDataOptionsDraft TDataOptionsPage::Draft() const
{
    TDataOptionsDraft d;
    d.RowsPerInsert = spnRows_->value();
    d.Jobs = spnJobs_->value();
    d.OrderRows = chkOrder_->isChecked();
    d.ScriptDates = chkDates_->isChecked();
    // A missing cell reads as empty text.
    auto text = [](const QTableWidget* t, int row, int column) {
        const QTableWidgetItem* item = t->item(row, column);
        return item ? item->text() : QString();
    };
    for (int row = 0; row < tblFilters_->rowCount(); ++row)
        d.Filters.push_back({text(tblFilters_, row, FilterTableColumn), text(tblFilters_, row, FilterWhereColumn)});
    for (int row = 0; row < tblPatterns_->rowCount(); ++row) {
        const QTableWidgetItem* kind = tblPatterns_->item(row, PatternKindColumn);
        const QTableWidgetItem* exclude = tblPatterns_->item(row, PatternExcludeColumn);
        // A row without a Kind cell counts as kind 0. Exclude is true only when its cell exists
        // and is checked.
        d.Patterns.push_back({kind ? kind->data(kKindRole).toInt() : 0, text(tblPatterns_, row, PatternTextColumn),
                              exclude && exclude->checkState() == Qt::Checked});
    }
    return d;
}

void TDataOptionsPage::appendFilter(const TDBRowFilter& filter)
{
    // Blocking signals keeps the new cells from raising itemChanged, so appending sends no Changed
    // and triggers no re-marking.
    const QSignalBlocker block(tblFilters_);
    const int row = tblFilters_->rowCount();
    tblFilters_->insertRow(row);
    tblFilters_->setItem(row, FilterTableColumn, new QTableWidgetItem(filter.Table));
    tblFilters_->setItem(row, FilterWhereColumn, new QTableWidgetItem(filter.Where));
}

void TDataOptionsPage::appendPattern(const TDBNamePattern& pattern)
{
    const QSignalBlocker block(tblPatterns_);
    const int row = tblPatterns_->rowCount();
    tblPatterns_->insertRow(row);
    auto* kind = new QTableWidgetItem(KindName(pattern.Kind));
    kind->setData(kKindRole, pattern.Kind);
    auto* exclude = new QTableWidgetItem;
    // Without ItemIsEditable the Exclude cell can only be toggled through its check box.
    exclude->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    exclude->setCheckState(pattern.Exclude ? Qt::Checked : Qt::Unchecked);
    tblPatterns_->setItem(row, PatternKindColumn, kind);
    tblPatterns_->setItem(row, PatternTextColumn, new QTableWidgetItem(pattern.Pattern));
    tblPatterns_->setItem(row, PatternExcludeColumn, exclude);
}

void TDataOptionsPage::markFilterProblems()
{
    // Rows that would not filter as meant are shown in red with the reason as their tip; the
    // first such reason stands below the table.
    const QSignalBlocker block(tblFilters_);
    // Draft reads this same table, so d.Filters[row] is the row being marked.
    const TDataOptionsDraft d = Draft();
    QString first;
    for (int row = 0; row < tblFilters_->rowCount(); ++row) {
        const QString problem = FilterProblem(d.Filters[static_cast<size_t>(row)]);
        if (first.isEmpty() && !problem.isEmpty()) first = QStringLiteral("Row %1: %2").arg(row + 1).arg(problem);
        // Columns 0 and 1 are the filter table's two columns.
        for (int column = 0; column < 2; ++column) {
            QTableWidgetItem* item = tblFilters_->item(row, column);
            if (!item) continue;
            item->setToolTip(problem);
            // A row with no problem gets the palette's text brush back, which undoes the red after
            // a fix.
            item->setForeground(problem.isEmpty() ? palette().brush(QPalette::Text) : QBrush(Qt::darkRed));
        }
    }
    // The label shows only the first problem row and is hidden when there is none.
    lblFilterProblem_->setText(first);
    lblFilterProblem_->setVisible(!first.isEmpty());
}

void TDataOptionsPage::edited()
{
    // Drops every change made while Load runs.
    if (!loading_) emit Changed();
}

void TDataOptionsPage::AddFilterRow()
{
    // appendFilter blocks signals, so a new blank row sends no Changed. Options ignores blank rows
    // anyway.
    appendFilter({});
    const int row = tblFilters_->rowCount() - 1;
    tabs_->setCurrentIndex(0);
    tblFilters_->setCurrentCell(row, FilterTableColumn);
    // The editor is opened only when the table is visible; otherwise the row is just made current.
    if (tblFilters_->isVisible()) tblFilters_->editItem(tblFilters_->item(row, FilterTableColumn));
}

void TDataOptionsPage::AddPatternRow()
{
    // As with filters, the blank pattern row sends no Changed.
    appendPattern({});
    const int row = tblPatterns_->rowCount() - 1;
    tabs_->setCurrentIndex(1);
    tblPatterns_->setCurrentCell(row, PatternTextColumn);
    if (tblPatterns_->isVisible()) tblPatterns_->editItem(tblPatterns_->item(row, PatternTextColumn));
    // An empty row is no setting yet; it counts once a pattern is typed into it.
}

namespace {

// Removes the rows holding a selected cell; true when any went.
bool removeSelectedRows(QTableWidget* table)
{
    QList<int> rows;
    // selectedIndexes lists each selected cell, so a row with two selected cells appears twice;
    // contains keeps one entry per row.
    for (const QModelIndex& index : table->selectionModel()->selectedIndexes())
        if (!rows.contains(index.row())) rows.append(index.row());
    // Rows are removed from the highest index down. With rows {1, 3}, removing 1 first would move
    // old row 3 to index 2 and remove the wrong row.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    for (int row : rows) table->removeRow(row);
    return !rows.isEmpty();
}

}  // namespace

void TDataOptionsPage::RemoveFilterRows()
{
    // Nothing is sent when nothing was selected.
    if (!removeSelectedRows(tblFilters_)) return;
    markFilterProblems();
    edited();
}

void TDataOptionsPage::RemovePatternRows()
{
    // Unlike filters, no re-marking is needed for patterns.
    if (removeSelectedRows(tblPatterns_)) edited();
}

bool TDataOptionsPage::AddPattern(int kind, const QString& text)
{
    // The check is made against the table as it stands, including unsaved and unfinished rows. On
    // success AddIncludePattern has appended the trimmed pattern, so back() is the new row.
    std::vector<TDBNamePattern> patterns = Draft().Patterns;
    if (!AddIncludePattern(patterns, kind, text)) return false;
    // appendPattern blocks the table's signals, so Changed has to be sent by hand here.
    appendPattern(patterns.back());
    tabs_->setCurrentIndex(1);
    edited();
    return true;
}

QStringList TDataOptionsPage::IncludePatterns(int kind) const
{
    QStringList out;
    for (const TDBNamePattern& p : Draft().Patterns)
        if (p.Kind == kind && !p.Exclude && !p.Pattern.trimmed().isEmpty()) out.append(p.Pattern.trimmed());
    return out;
}

}  // namespace tavil
