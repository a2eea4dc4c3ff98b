// The Data Options page, shown by the command-file window and by the wizard: rows per INSERT,
// connections reading rows, row order, dates in header lines, the row filters (table and
// WHERE condition) and the name patterns of the seven kinds. The page only shows and collects;
// its rules are TDataOptionsDraft's.
#pragma once

#include "app/editing/TDataOptionsDraft.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace tavil {

class TDataOptionsPage : public QWidget {
    Q_OBJECT
public:
    // Columns of the two tables.
    enum { FilterTableColumn, FilterWhereColumn };
    enum { PatternKindColumn, PatternTextColumn, PatternExcludeColumn };

    explicit TDataOptionsPage(QWidget* parent = nullptr);

    // Shows the settings; Changed is not sent for this.
    void Load(const TDBDataOptions& options);
    TDataOptionsDraft Draft() const;
    // The settings to keep (TDataOptionsDraft::Options; raises its EQMException).
    TDBDataOptions Options() const { return Draft().Options(); }

    // The names offered in a filter row's table box ("owner.name"), asked each time a box opens.
    void SetTableSource(std::function<QStringList()> source) { tableSource_ = std::move(source); }

    // Appends an include pattern of the kind unless the page has it, and brings the pattern
    // list to the front; true when a row was added (then Changed is sent).
    bool AddPattern(int kind, const QString& text);
    // The include patterns of a kind, as shown.
    QStringList IncludePatterns(int kind) const;

    // The buttons' work: a new filter row (its table box open for typing) or pattern row, and
    // removing the selected rows of either table.
    void AddFilterRow();
    void RemoveFilterRows();
    void AddPatternRow();
    void RemovePatternRows();

    // Controls, for tests.
    QSpinBox* RowsPerInsertBox() const { return spnRows_; }
    QSpinBox* JobsBox() const { return spnJobs_; }
    QCheckBox* OrderRowsCheck() const { return chkOrder_; }
    QCheckBox* DatesCheck() const { return chkDates_; }
    QTabWidget* Lists() const { return tabs_; }
    QTableWidget* FilterTable() const { return tblFilters_; }
    QTableWidget* PatternTable() const { return tblPatterns_; }

    // The kind names of the pattern table, by kind.
    static QString KindName(int kind);

signals:
    // Any edit by the user or by AddPattern.
    void Changed();

private:
    QWidget* buildFilters();
    QWidget* buildPatterns();
    void appendFilter(const TDBRowFilter& filter);
    void appendPattern(const TDBNamePattern& pattern);
    void markFilterProblems();
    void edited();

    bool loading_ = false;
    std::function<QStringList()> tableSource_;
    QSpinBox* spnRows_ = nullptr;
    QSpinBox* spnJobs_ = nullptr;
    QCheckBox* chkOrder_ = nullptr;
    QCheckBox* chkDates_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* tblFilters_ = nullptr;
    QTableWidget* tblPatterns_ = nullptr;
    QPushButton* cmdRemoveFilter_ = nullptr;
    QPushButton* cmdRemovePattern_ = nullptr;
    QLabel* lblFilterProblem_ = nullptr;
};

}  // namespace tavil
