// The command-file window: pages, loading and copying back, change tracking, the catalogue
// lists, adding and removing objects, saving, the close query and the placement store.
#include "app/editing/TChildFile.h"

#include "app/catalogue/TDMOServer.h"
#include "app/editing/TAddObjectDlg.h"
#include "app/editing/TDataOptionsPage.h"
#include "app/editing/TEditingCatalogue.h"
#include "app/editing/TEditingImages.h"
#include "app/editing/TObjectList.h"
#include "app/editing/TStarStyle.h"
#include "app/shell/core/TVELKOptions.h"
#include "app/shell/iface/TShellHooks.h"
#include "app/shell/messages/QMErrorHandler.h"
#include "app/shell/messages/QMMessage.h"
#include "app/support/EQMException.h"
#include "app/support/QMApplication.h"
#include "app/support/QMDialogKeys.h"
#include "app/support/QMPlacement.h"
#include "app/support/QMRegistry.h"
#include "app/support/QMTools.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tavil {

// The last part of the registry key under the application key where placement and column widths
// are stored (see storageKey).
const char* const TChildFile::kStorageKey = "ChildStorage";
const QString TChildFile::kUntitled = QStringLiteral("Untitled");

namespace {

// Tree node i under the root and page i of the page stack share these indices: 0 is Connection, 1
// … 7 the object kinds, 8 and 9 the two option pages, 10 Data Options.
const char* const kPageTexts[TChildFile::kPageCount] = {
    "Connection", "Tables", "Views", "Stored Procedures", "Defaults", "Rules", "User Defined Datatypes",
    "User Defined Functions", "Formatting Options", "Advanced Options", "Data Options"};

// Names of the placement values of each kind's columns ("TablesCol0" …).
const char* const kColumnKeys[7] = {"Tables", "Views", "StoredProcs", "Defaults", "Rules", "Types", "Functions"};

// An option's caption, where the ampersand marks its mnemonic, and the value ResetOptions puts
// back.
struct OptionRow {
    const char* label;
    bool reset;
};

// Formatting options first (page 9), then the advanced options (page 10), in field order.
const OptionRow kOptions[14] = {
    {"Generate the &CREATE <object> command for each object", true},
    {"Generate the &DROP <object> command for each object", true},
    {"Ge&nerate script for all dependent objects", true},
    {"&Include descriptive headers in script files", true},
    {"Include e&xtended properties", false},
    {"&Only script SQL Server 7.0 compatible features", false},
    {"Script database &users and roles", false},
    {"Script SQL Server &logins (Windows and SQL Server logins)", false},
    {"Script &object level permissions", false},
    {"Script inde&xes", true},
    {"Script full-text &indexes", false},
    {"Script &triggers", true},
    {"Script &PRIMARY, FOREIGN, DEFAULT and CHECK constraints", true},
    {"Include &column names in INSERT commands", true},
};

// Returns pointers into the file's two option groups in the same order as kOptions and
// optionBoxes_: six formatting fields, then eight advanced ones. They stay valid only as long as
// `f` does, and LoadControls and UpdateCommandFile copy through them by index.
std::array<bool*, 14> optionFields(TCmdFile& f)
{
    TDBFormatOptions& a = f.FormatOptions;
    TDBOtherOptions& b = f.OtherOptions;
    return {&a.GenerateCreateCommand,     &a.GenerateDropCommand,        &a.ScriptDependantObjects,
            &a.IncludeHeaders,            &a.IncludeExtendedProperties,  &a.ScriptOnly70Compatible,
            &b.ScriptUsersRoles,          &b.ScriptLogins,               &b.ScriptObjectPermissions,
            &b.ScriptTableIndexes,        &b.ScriptTableFullTextIndexes, &b.ScriptTableTriggers,
            &b.ScriptTableConstraints,    &b.ScriptTableIncludeColumnNames};
}

// Name, menu caption, status/tool tip and shortcut of one of the window's own actions.
struct WindowActionRow {
    const char* name;
    const char* caption;
    const char* hint;
    QKeySequence shortcut;
};

// The order matters: updateWindowActions treats entries 0 and 1 as the add actions, 2 as remove, 3
// as remove all and 4 and 5 as the shell's generate and verify, and skips entry 6.
const WindowActionRow kActions[7] = {
    {"actScriptAdd", "&Add...", "Add objects", QKeySequence(Qt::Key_Insert)},
    {"actScriptAddAll", "A&dd All", "Add all objects", QKeySequence(Qt::CTRL | Qt::Key_Insert)},
    {"actScriptRemove", "&Remove", "Remove selected objects", QKeySequence(Qt::CTRL | Qt::Key_D)},
    {"actScriptRemoveAll", "Remove A&ll", "Remove all objects", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
    {"actScriptGenerate", "&Generate...", "Generate scripts", QKeySequence()},
    {"actScriptVerify", "&Verify", "Check consistency of the selected command file", QKeySequence()},
    {"actOptionsReset", "&Reset", "Reset command file options", QKeySequence()},
};

// The file name without its directory, for example "scripts/orders.qvx" gives "orders.qvx"; used
// for the caption and the save question.
QString fileNamePart(const QString& path) { return QFileInfo(path).fileName(); }

QString storageKey() { return QMApp().AppKey + QLatin1Char('\\') + QLatin1String(TChildFile::kStorageKey); }

// Sets a flag for the lifetime of the guard, whatever ends it.
class TFlagGuard {
public:
    // The earlier value is put back rather than cleared, so an inner guard on a flag that is
    // already set leaves it set for the outer one.
    explicit TFlagGuard(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~TFlagGuard() { flag_ = was_; }
    TFlagGuard(const TFlagGuard&) = delete;
    TFlagGuard& operator=(const TFlagGuard&) = delete;

private:
    bool& flag_;
    bool was_;
};

// A caption that takes one line when there is room and wraps in a narrow window, so that long
// captions do not widen every page.
class TWrappingLabel : public QLabel {
public:
    TWrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }
    // The hint width is the whole caption on one line, with the mnemonic ampersands taken out
    // because they are not drawn, plus the margins and 4 pixels; the height is QLabel's.
    QSize sizeHint() const override
    {
        QString plain = text();
        plain.remove(QLatin1Char('&'));
        const QMargins m = contentsMargins();
        return QSize(fontMetrics().horizontalAdvance(plain) + m.left() + m.right() + 2 * margin() + 4,
                     QLabel::sizeHint().height());
    }
};

// Index 0 is "True" and index 1 "False"; setTrueFalse and isTrue depend on this order.
QComboBox* trueFalseBox(QWidget* parent)
{
    auto* box = new QComboBox(parent);
    box->addItems({QStringLiteral("True"), QStringLiteral("False")});
    box->setCurrentIndex(0);
    box->setFixedWidth(80);
    return box;
}

void setTrueFalse(QComboBox* box, bool value) { box->setCurrentIndex(value ? 0 : 1); }
bool isTrue(const QComboBox* box) { return box->currentIndex() == 0; }

}  // namespace

// ---- Creation ----------------------------------------------------------------------------------

TChildFile* TChildFile::NewCommandFileWindow(std::unique_ptr<TCmdFile> file)
{
    // A null file gives an empty command file. The window is marked unsaved before LoadControls,
    // whose loading flag would otherwise stop SetSaved.
    if (!file) file = std::make_unique<TCmdFile>();
    auto* w = new TChildFile(std::move(file));
    w->SetFilePath(kUntitled);
    w->SetSaved(false);
    w->LoadControls();
    return w;
}

TChildFile* TChildFile::OpenCommandFileWindow(const QString& path)
{
    auto file = std::make_unique<TCmdFile>();
    // Raises before any window exists, so a failed read leaves nothing to clean up.
    file->LoadFromFile(path);  // raises; no window then
    auto* w = new TChildFile(std::move(file));
    w->SetFilePath(path);
    w->SetSaved(true);
    w->LoadControls();
    return w;
}

TChildFile::TChildFile(std::unique_ptr<TCmdFile> file, QWidget* parent) : QWidget(parent), file_(std::move(file))
{
    // A null file is replaced by an empty one, so file_ is never null afterwards.
    if (!file_) file_ = std::make_unique<TCmdFile>();
    setObjectName(QStringLiteral("TChildFile"));
    // Closing the window deletes it, which runs the destructor and so saves the placement.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(PageImage(0));
    if (!QMApp().DialogFont.isEmpty()) {
        QFont f(QMApp().DialogFont);
        f.setPointSize(8);
        setFont(f);
    }

    ApplyOptions();
    loading_ = false;

    buildTree();
    pTitle_ = new QWidget(this);
    pTitle_->setObjectName(QStringLiteral("pTitle"));
    pTitle_->setAutoFillBackground(true);
    {
        // The colour of the MDI area behind the windows.
        QPalette pal = pTitle_->palette();
        // The title strip uses the palette's Dark colour as its background with white text.
        pal.setColor(QPalette::Window, palette().color(QPalette::Dark));
        pal.setColor(QPalette::WindowText, Qt::white);
        pTitle_->setPalette(pal);
    }
    imgTitle_ = new QLabel(pTitle_);
    imgTitle_->setObjectName(QStringLiteral("imgTitle"));
    imgTitle_->setFixedSize(16, 16);
    lblTitle_ = new QLabel(pTitle_);
    lblTitle_->setObjectName(QStringLiteral("lblTitle"));
    {
        QFont f = lblTitle_->font();
        f.setPointSize(10);
        f.setBold(true);
        lblTitle_->setFont(f);
    }
    auto* titleLayout = new QHBoxLayout(pTitle_);
    titleLayout->setContentsMargins(6, 4, 6, 4);
    titleLayout->setSpacing(6);
    titleLayout->addWidget(imgTitle_);
    titleLayout->addWidget(lblTitle_, 1);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("pPages"));
    pages_->addWidget(buildConnectionPage());
    // One page per kind, added in kind order, so the object page of kind k sits at stack index k +
    // 1.
    for (int kind = 0; kind < TCmdFile::KindCount; ++kind) pages_->addWidget(buildObjectPage(kind));
    // Option boxes 0 … 5 go on the formatting page and 6 … 13 on the advanced page, matching the
    // split in optionFields.
    pages_->addWidget(buildOptionPage(0, 6));
    pages_->addWidget(buildOptionPage(6, 8));
    dataPage_ = new TDataOptionsPage(this);
    {
        // In a small window the page scrolls rather than squeezing its labels and tables.
        auto* scroll = new QScrollArea(this);
        scroll->setObjectName(QStringLiteral("sbData"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(dataPage_);
        pages_->addWidget(scroll);
    }
    // The tables a filter is offered for: those of the Tables page, as it stands.
    dataPage_->SetTableSource([this] {
        QStringList names;
        const TObjectList* tables = lists_[TCmdFile::KindTables];
        for (int i = 0; i < tables->RowCount(); ++i)
            names << TObjectList::Owner(tables->Row(i)) + QLatin1Char('.') + TObjectList::Name(tables->Row(i));
        return names;
    });
    connect(dataPage_, &TDataOptionsPage::Changed, this, [this] {
        // The edit flag makes UpdateCommandFile copy the data page back; the object pages' pattern
        // captions are redrawn because the include patterns may have changed.
        dataEdited_ = true;
        showPatterns();
        changed(false);
    });

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    rightLayout->addWidget(pTitle_);
    rightLayout->addWidget(pages_, 1);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("Splitter"));
    splitter_->setHandleWidth(5);
    splitter_->setChildrenCollapsible(false);
    splitter_->addWidget(tvPages_);
    splitter_->addWidget(right);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    // The tree starts wide enough for its texts in the font in use.
    int textWidth = 0;
    // The widest node caption in the tree's font decides the starting width.
    for (int i = 0; i < root_->childCount(); ++i)
        textWidth = std::max(textWidth, tvPages_->fontMetrics().horizontalAdvance(root_->child(i)->text(0)));
    // The tree gets kTreeWidth or, when its captions need more, their width plus indentation,
    // icon, frames and 30 pixels; the right side gets the rest of the default width less the
    // 5-pixel handle.
    treeWidth_ = std::max(kTreeWidth, textWidth + tvPages_->indentation() + tvPages_->iconSize().width() +
                                                   2 * tvPages_->frameWidth() + 30);
    splitter_->setSizes({treeWidth_, kDefaultWidth - treeWidth_ - 5});

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter_);

    buildActions();

    // The root is always expanded; the Connection page is the first shown.
    tvPages_->expandItem(root_);
    // Connected before ShowPage below, so the first selection already sets the title strip and the
    // page.
    connect(tvPages_, &QTreeWidget::currentItemChanged, this, &TChildFile::pageChanged);
    // Items cannot be expanded or collapsed by the user, and any collapse that still happens is
    // undone at once, so every page node stays visible.
    connect(tvPages_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) { tvPages_->expandItem(item); });
    // Page 1 is the Connection page; ShowPage counts from 1.
    ShowPage(1);

    TQMDialogKeys::Install(this, kHelpContext);
    // The filter reaches only the children that exist now, so it is installed after every page has
    // been built.
    installKeyPreview();

    // The window itself may be 10 pixels narrower and 30 pixels lower than the kMinimumWidth and
    // kMinimumHeight that restorePlacement sets on its frame.
    setMinimumSize(kMinimumWidth - 10, kMinimumHeight - 30);
    resize(kDefaultWidth, kDefaultHeight);
    // Sets the caption from the file's own name; the unsaved mark follows saved_ at this point.
    SetFilePath(file_->FileName);
}

TChildFile::~TChildFile()
{
    // Writes the last geometry recorded by the event filter and the current column widths.
    savePlacement();
}

// The root is only a container; page node i gets image i + 1 and the root image 0.
void TChildFile::buildTree()
{
    tvPages_ = new QTreeWidget(this);
    tvPages_->setObjectName(QStringLiteral("tvPages"));
    tvPages_->setHeaderHidden(true);
    tvPages_->setColumnCount(1);
    tvPages_->setItemsExpandable(false);
    tvPages_->setRootIsDecorated(false);
    tvPages_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvPages_->setSelectionMode(QAbstractItemView::SingleSelection);
    tvPages_->setIconSize(QSize(16, 16));
    tvPages_->setMinimumWidth(kTreeWidth);
    tvPages_->setIndentation(16);
    root_ = new QTreeWidgetItem(tvPages_, QStringList{QStringLiteral("Command File Root")});
    root_->setIcon(0, PageImage(0));
    for (int i = 0; i < kPageCount; ++i) {
        auto* node = new QTreeWidgetItem(root_, QStringList{QString::fromLatin1(kPageTexts[i])});
        node->setIcon(0, PageImage(i + 1));
    }
}

QWidget* TChildFile::buildConnectionPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("pConnection"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);

    cbServerName_ = new QComboBox(page);
    cbServerName_->setObjectName(QStringLiteral("cbServerName"));
    cbServerName_->setEditable(true);
    cbServerName_->setInsertPolicy(QComboBox::NoInsert);
    cbServerName_->setMinimumWidth(200);
    cbServerName_->setMaximumWidth(300);
    cbWindowsAuthentication_ = trueFalseBox(page);
    cbWindowsAuthentication_->setObjectName(QStringLiteral("cbWindowsAuthentication"));
    txtUsername_ = new QLineEdit(page);
    txtUsername_->setObjectName(QStringLiteral("txtUsername"));
    txtUsername_->setMinimumWidth(200);
    txtUsername_->setMaximumWidth(300);
    txtPassword_ = new QLineEdit(page);
    txtPassword_->setObjectName(QStringLiteral("txtPassword"));
    txtPassword_->setMinimumWidth(200);
    txtPassword_->setMaximumWidth(300);
    MakeStarPasswordEdit(txtPassword_);
    cbDatabaseName_ = new QComboBox(page);
    cbDatabaseName_->setObjectName(QStringLiteral("cbDatabaseName"));
    cbDatabaseName_->setEditable(false);
    cbDatabaseName_->setMinimumWidth(200);
    cbDatabaseName_->setMaximumWidth(300);

    auto* lblServer = new QLabel(QStringLiteral("Serve&r Name"), page);
    auto* lblAuthentication = new QLabel(QStringLiteral("W&indows Authentication"), page);
    lblUsername_ = new QLabel(QStringLiteral("&Username"), page);
    lblPassword_ = new QLabel(QStringLiteral("&Password"), page);
    auto* lblDatabase = new QLabel(QStringLiteral("&Database Name"), page);
    lblServer->setBuddy(cbServerName_);
    lblAuthentication->setBuddy(cbWindowsAuthentication_);
    lblUsername_->setBuddy(txtUsername_);
    lblPassword_->setBuddy(txtPassword_);
    lblDatabase->setBuddy(cbDatabaseName_);

    const std::pair<QLabel*, QWidget*> rows[] = {{lblServer, cbServerName_},
                                                 {lblAuthentication, cbWindowsAuthentication_},
                                                 {lblUsername_, txtUsername_},
                                                 {lblPassword_, txtPassword_},
                                                 {lblDatabase, cbDatabaseName_}};
    int r = 0;
    for (const auto& [label, control] : rows) {
        grid->addWidget(label, r, 0);
        // The True/False box keeps its fixed 80-pixel width, aligned left, instead of filling the
        // column.
        if (control == cbWindowsAuthentication_) grid->addWidget(control, r, 1, Qt::AlignLeft);
        else grid->addWidget(control, r, 1);
        ++r;
    }
    // The fields keep their width beside the labels however wide the window is; the space to
    // their right takes what is left.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(r, 1);

    // A different server makes the known database list stale, so the next entry into the database
    // box lists the databases again; the other fields only mark the file unsaved.
    connect(cbServerName_, &QComboBox::editTextChanged, this, [this] { changed(true); });
    connect(txtUsername_, &QLineEdit::textChanged, this, [this] { changed(false); });
    connect(txtPassword_, &QLineEdit::textChanged, this, [this] { changed(false); });
    connect(cbDatabaseName_, &QComboBox::currentIndexChanged, this, [this] { changed(false); });
    // Ignored while filling_ is set; otherwise the rule enables or clears the login fields and
    // marks the file unsaved.
    connect(cbWindowsAuthentication_, &QComboBox::currentIndexChanged, this, [this] {
        if (!filling_) applyAuthenticationRule();
    });
    // The window filters the database box's focus events, which is what triggers a refresh of the
    // database list.
    cbDatabaseName_->installEventFilter(this);
    return page;
}

QWidget* TChildFile::buildObjectPage(int kind)
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("p%1").arg(QLatin1String(kColumnKeys[kind])));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // lists_ is indexed by kind, so lists_[k] is the list shown on page k + 1.
    auto* list = new TObjectList(QStringLiteral("Name"), 150, 75, page);
    list->setObjectName(QStringLiteral("lv%1").arg(QLatin1String(kColumnKeys[kind])));
    list->setFrameShape(QFrame::NoFrame);
    lists_[static_cast<std::size_t>(kind)] = list;
    layout->addWidget(list, 1);
    // The kind's include patterns, kept on the Data Options page, bring objects besides the list's.
    auto* patterns = new QLabel(page);
    patterns->setObjectName(QStringLiteral("lblPatterns%1").arg(QLatin1String(kColumnKeys[kind])));
    patterns->setWordWrap(true);
    patterns->setContentsMargins(8, 0, 8, 0);
    // Hidden until showPatterns finds include patterns for this kind.
    patterns->hide();
    patternLabels_[static_cast<std::size_t>(kind)] = patterns;
    layout->addWidget(patterns);
    // Only the Tables page has the schema and data check boxes; they are created when that page is
    // built.
    if (kind == TCmdFile::KindTables) {
        chkScriptSchema_ = new QCheckBox(QStringLiteral("Script sc&hema"), page);
        chkScriptSchema_->setObjectName(QStringLiteral("chkScriptSchema"));
        chkScriptData_ = new QCheckBox(QStringLiteral("Script &data"), page);
        chkScriptData_->setObjectName(QStringLiteral("chkScriptData"));
        auto* row = new QHBoxLayout;
        row->setContentsMargins(8, 0, 8, 6);
        row->setSpacing(16);
        row->addWidget(chkScriptSchema_);
        row->addWidget(chkScriptData_);
        row->addStretch(1);
        layout->addLayout(row);
        // clicked is emitted only by the user, not by setChecked, so LoadControls can set the
        // boxes without marking the file unsaved.
        connect(chkScriptSchema_, &QCheckBox::clicked, this, [this] { checkClicked(chkScriptSchema_); });
        connect(chkScriptData_, &QCheckBox::clicked, this, [this] { checkClicked(chkScriptData_); });
    }
    return page;
}

// Box `first + i` is stored at that index in optionBoxes_, so boxes, kOptions captions and
// optionFields stay aligned across both pages.
QWidget* TChildFile::buildOptionPage(int first, int count)
{
    auto* page = new QWidget;
    page->setObjectName(first == 0 ? QStringLiteral("pFormatting") : QStringLiteral("pAdvanced"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);
    for (int i = 0; i < count; ++i) {
        const int index = first + i;
        QComboBox* box = trueFalseBox(page);
        box->setObjectName(QStringLiteral("cbOption%1").arg(index));
        auto* label = new TWrappingLabel(QString::fromLatin1(kOptions[index].label), page);
        label->setBuddy(box);
        grid->addWidget(label, i, 0);
        grid->addWidget(box, i, 1, Qt::AlignLeft);
        optionBoxes_[static_cast<std::size_t>(index)] = box;
        connect(box, &QComboBox::currentIndexChanged, this, [this] { changed(false); });
    }
    grid->setColumnStretch(2, 1);
    // The stretch row after the last option keeps the rows at the top of the page.
    grid->setRowStretch(count, 1);
    return page;
}

void TChildFile::buildActions()
{
    // Each action is a direct child of the window, which is how WindowAction finds it by name.
    for (const WindowActionRow& row : kActions) {
        auto* a = new QAction(QString::fromLatin1(row.caption), this);
        a->setObjectName(QString::fromLatin1(row.name));
        a->setStatusTip(QString::fromLatin1(row.hint));
        a->setToolTip(QString::fromLatin1(row.hint));
        // The main window owns these keys; here they are shown, and act only inside the menu.
        a->setShortcut(row.shortcut);
        a->setShortcutContext(Qt::WidgetShortcut);
    }
    // Every handler runs through RunGuarded, so an error raised by an action is handed there
    // instead of leaving the signal call.
    auto on = [this](const char* name, auto f) {
        connect(WindowAction(QString::fromLatin1(name)), &QAction::triggered, this, [f] { RunGuarded(f); });
    };
    on("actScriptAdd", [this] { AddObjects(); });
    on("actScriptAddAll", [this] { AddAllObjects(); });
    on("actScriptRemove", [this] { RemoveObjects(); });
    on("actScriptRemoveAll", [this] { RemoveAllObjects(); });
    for (const char* name : {"actScriptGenerate", "actScriptVerify"})
        on(name, [name] {
            if (TShellHost* host = ShellHost())
                if (QAction* a = host->FindAction(QString::fromLatin1(name)); a && a->isEnabled()) a->trigger();
        });
    on("actOptionsReset", [this] { ResetOptions(); });

    popObjects_ = new QMenu(this);
    popObjects_->setObjectName(QStringLiteral("popObjects"));
    // An empty name stands for a separator in the menu.
    for (const char* name : {"actScriptAdd", "actScriptAddAll", "", "actScriptRemove", "actScriptRemoveAll", "",
                             "actScriptGenerate", "actScriptVerify"}) {
        if (*name) popObjects_->addAction(WindowAction(QString::fromLatin1(name)));
        else popObjects_->addSeparator();
    }
    popOptions_ = new QMenu(this);
    popOptions_->setObjectName(QStringLiteral("popOptions"));
    popOptions_->addAction(WindowAction(QStringLiteral("actOptionsReset")));
}

QAction* TChildFile::WindowAction(const QString& name) const
{
    // Looks only at direct children, so it returns the window's own action of that name, or null
    // when there is none.
    return findChild<QAction*>(name, Qt::FindDirectChildrenOnly);
}

// ---- Pages ---------------------------------------------------------------------------------------

void TChildFile::pageChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (!current) return;
    // Selecting the root bounces back to the previous page, or to Connection when there was none;
    // setCurrentItem re-enters this slot with that page.
    if (current == root_) {
        // The root is no page.
        tvPages_->setCurrentItem(previous && previous != root_ ? previous : root_->child(0));
        return;
    }
    const int index = root_->indexOfChild(current);
    if (index < 0) return;
    imgTitle_->setPixmap(current->icon(0).pixmap(16, 16));
    lblTitle_->setText(current->text(0));
    if (previous && previous != root_) {
        const int old = root_->indexOfChild(previous);
        // Leaving an object page (node 1 … 7) clears the selection of its list, lists_[old - 1].
        if (old >= 1 && old <= 7) lists_[static_cast<std::size_t>(old - 1)]->clearSelection();
    }
    pages_->setCurrentIndex(index);
}

void TChildFile::ShowPage(int page)
{
    // Counts from 1 (1 is Connection, kPageCount is Data Options); any other number is ignored.
    if (page < 1 || page > kPageCount) return;
    QTreeWidgetItem* node = root_->child(page - 1);
    tvPages_->setCurrentItem(node);
    tvPages_->setFocus();
}

int TChildFile::SelectedPageIndex() const
{
    QTreeWidgetItem* current = tvPages_->currentItem();
    // The 0-based node index, or -1 when no node is current.
    return current ? root_->indexOfChild(current) : -1;
}

TObjectList* TChildFile::CurrentObjectList() const
{
    const int index = SelectedPageIndex();
    // Only nodes 1 … 7 are object pages; Connection (0) and the option pages (8 … 10) give null.
    return index >= 1 && index <= 7 ? lists_[static_cast<std::size_t>(index - 1)] : nullptr;
}

int TChildFile::CurrentObjectCount() const
{
    const TObjectList* list = CurrentObjectList();
    return list ? list->RowCount() : 0;
}

int TChildFile::CurrentSelectedObjectCount() const
{
    const TObjectList* list = CurrentObjectList();
    return list ? list->SelectedCount() : 0;
}

// ---- Loading and copying back --------------------------------------------------------------------

void TChildFile::LoadControls()
{
    // Held for the whole fill, so signals from the controls being set cannot mark the file
    // unsaved.
    TFlagGuard loading(loading_);
    // The database list must be fetched again the first time the box is entered.
    databaseListStale_ = true;
    const TDBConnection& c = file_->Connection;
    setTrueFalse(cbWindowsAuthentication_, c.WindowsAuthentication);
    // The login fields are only filled for SQL Server authentication.
    if (!c.WindowsAuthentication) {
        txtUsername_->setText(c.Username);
        txtPassword_->setText(c.Password);
    }
    // Called directly because setTrueFalse emits no signal when the index does not change.
    applyAuthenticationRule();
    cbServerName_->setEditText(c.ServerName);
    {
        // The stored name stands in the list until the server's databases are known.
        TFlagGuard filling(filling_);
        cbDatabaseName_->clear();
        if (!c.DatabaseName.isEmpty()) {
            cbDatabaseName_->addItem(c.DatabaseName);
            cbDatabaseName_->setCurrentIndex(0);
        }
    }
    for (int kind = 0; kind < TCmdFile::KindCount; ++kind) {
        TObjectList* list = lists_[static_cast<std::size_t>(kind)];
        const TDBObjects& objects = file_->Objects(kind);
        // Painting is held while each list is rebuilt from the file's objects and sorted.
        list->setUpdatesEnabled(false);
        list->clear();
        for (int i = 0; i < objects.Count(); ++i) {
            const TDBObject* o = objects.Items(i);
            list->AddObject(o->Name, o->Owner, kind);
        }
        list->SortRows();
        list->setUpdatesEnabled(true);
    }
    chkScriptSchema_->setChecked(file_->TableOptions.ScriptSchema);
    chkScriptData_->setChecked(file_->TableOptions.ScriptData);
    const auto fields = optionFields(*file_);
    for (std::size_t i = 0; i < fields.size(); ++i) setTrueFalse(optionBoxes_[i], *fields[i]);
    dataPage_->Load(file_->DataOptions);
    // A page not edited since this load leaves the file's data settings untouched on save.
    dataEdited_ = false;
    showPatterns();

    // The network lists are fetched later: at once through the event loop when the window is
    // visible, otherwise from showEvent.
    catalogueListsPending_ = true;
    if (isVisible()) QTimer::singleShot(0, this, [this] { RunGuarded([this] { LoadCatalogueLists(); }); });
}

void TChildFile::LoadCatalogueLists()
{
    // The pending flag is cleared first, so a second queued call finds nothing to do.
    if (!catalogueListsPending_) return;
    catalogueListsPending_ = false;
    std::exception_ptr serverError;
    {
        // The window refuses to close until this is over, and is drawn before the catalogue
        // is asked. However the lists end, loading ends with this block.
        TFlagGuard loading(loading_);
        // Lets the window paint before the slow server listing, without accepting user input
        // meanwhile.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QStringList servers;
        {
            THourglass hourglass;
            try {
                ListNetworkServers(servers);
            } catch (...) {
                // The rest of the window is still filled; the error is shown at the end.
                serverError = std::current_exception();
                servers.clear();
            }
        }
        // The local server is always offered, even when listing failed.
        servers.append(kLocalServer);
        {
            TFlagGuard filling(filling_);
            // Filling the box replaces its items, so the typed server name is saved and restored
            // around it.
            const QString text = cbServerName_->currentText();
            FillSorted(cbServerName_, servers);
            cbServerName_->setEditText(text);
        }
        // Errors are not shown here; the current database name stays selectable.
        RefreshDatabases(false, cbDatabaseName_->currentText());
    }
    // The server error is shown only after the loading flag has been restored.
    if (serverError) HandleApplicationException(serverError);
}

void TChildFile::UpdateCommandFile()
{
    THourglass hourglass;
    // First, as it may refuse a row: the file is then left as it was. A page never edited
    // leaves the file's settings exactly as they were read.
    if (dataEdited_) file_->DataOptions = dataPage_->Options();
    TDBConnection& c = file_->Connection;
    const QString server = cbServerName_->currentText();
    // An empty server box is saved as the local server.
    c.ServerName = server.isEmpty() ? kLocalServer : server;
    c.WindowsAuthentication = isTrue(cbWindowsAuthentication_);
    // With Windows authentication the stored credentials are cleared, not kept.
    if (c.WindowsAuthentication) {
        c.Username.clear();
        c.Password.clear();
    } else {
        c.Username = txtUsername_->text();
        c.Password = txtPassword_->text();
    }
    c.DatabaseName = cbDatabaseName_->currentText();
    for (int kind = 0; kind < TCmdFile::KindCount; ++kind) {
        const TObjectList* list = lists_[static_cast<std::size_t>(kind)];
        TDBObjects& objects = file_->Objects(kind);
        objects.Clear();
        // The file's objects are rebuilt from the list rows, in row order.
        objects.Reserve(list->RowCount());
        for (int i = 0; i < list->RowCount(); ++i) {
            const QTreeWidgetItem* row = list->Row(i);
            // TDBObject takes the owner first, then the name.
            objects.Add(std::make_unique<TDBObject>(TObjectList::Owner(row), TObjectList::Name(row)));
        }
    }
    file_->TableOptions.ScriptSchema = chkScriptSchema_->isChecked();
    file_->TableOptions.ScriptData = chkScriptData_->isChecked();
    const auto fields = optionFields(*file_);
    for (std::size_t i = 0; i < fields.size(); ++i) *fields[i] = isTrue(optionBoxes_[i]);
}

// ---- Change tracking -------------------------------------------------------------------------------

void TChildFile::changed(bool fromServer)
{
    // Changes made while filling_ is set, by code filling the boxes, are ignored.
    if (filling_) return;
    SetSaved(false);
    if (fromServer) databaseListStale_ = true;
}

void TChildFile::applyAuthenticationRule()
{
    // Windows authentication disables the username and password fields and clears them; any call
    // marks the file unsaved.
    const bool windows = isTrue(cbWindowsAuthentication_);
    for (QWidget* w : std::initializer_list<QWidget*>{lblUsername_, txtUsername_, lblPassword_, txtPassword_})
        w->setEnabled(!windows);
    if (windows) {
        txtUsername_->clear();
        txtPassword_->clear();
    }
    SetSaved(false);
}

void TChildFile::checkClicked(QCheckBox* box)
{
    // One of the two always stays checked.
    if (!chkScriptSchema_->isChecked() && !chkScriptData_->isChecked()) box->setChecked(true);
    SetSaved(false);
}

void TChildFile::showPatterns()
{
    // One caption per kind; it is shown only when the data page holds include patterns for that
    // kind.
    for (int kind = 0; kind < TCmdFile::KindCount; ++kind) {
        QLabel* label = patternLabels_[static_cast<std::size_t>(kind)];
        const QStringList patterns = dataPage_->IncludePatterns(kind);
        label->setText(QStringLiteral("Also scripted: the objects matching %1 (see Data Options).")
                           .arg(patterns.join(QStringLiteral(", "))));
        label->setVisible(!patterns.isEmpty());
    }
}

void TChildFile::SetSaved(bool saved)
{
    // Ignored while loading, so filling the controls never changes the saved state.
    if (loading_) return;
    saved_ = saved;
    QString caption = windowTitle();
    const QString mark = QStringLiteral(" *");
    // The caption carries " *" while unsaved: "orders.qvx" becomes "orders.qvx *" and back; the
    // title is only set when it changes.
    if (saved) {
        if (caption.endsWith(mark)) caption.chop(mark.size());
    } else if (!caption.endsWith(mark)) {
        caption += mark;
    }
    if (caption != windowTitle()) setWindowTitle(caption);
}

void TChildFile::SetFilePath(const QString& path)
{
    // The caption uses only the file name, and the mark is decided by saved_, not by a SetSaved
    // call.
    file_->FileName = path;
    const QString name = fileNamePart(path);
    setWindowTitle(saved_ ? name : name + QStringLiteral(" *"));
}

void TChildFile::ResetOptions()
{
    // Boxes and kOptions share their order; each box change also fires changed(false).
    for (std::size_t i = 0; i < optionBoxes_.size(); ++i) setTrueFalse(optionBoxes_[i], kOptions[i].reset);
    SetSaved(false);
}

// ---- Catalogue ---------------------------------------------------------------------------------------

std::unique_ptr<TDMOServer> TChildFile::openCatalogue()
{
    // Done under filling_, so writing the local server name neither marks the file unsaved nor
    // makes the database list stale.
    if (cbServerName_->currentText().isEmpty()) {
        // An empty box means this machine, and says so.
        TFlagGuard filling(filling_);
        cbServerName_->setEditText(kLocalServer);
    }
    // A snapshot named relative to the command file is found beside it, as the runs find it.
    return std::make_unique<TDMOServer>(CommandFileServerName(cbServerName_->currentText(), file_->FileName),
                                        isTrue(cbWindowsAuthentication_),
                                        txtUsername_->text(), txtPassword_->text());
}

// `wanted` is looked up letter case ignored and selected; when absent it is added and the list is
// sorted again. Example: wanted "Sales" with "sales" listed selects "sales"; wanted "Archive" not
// listed is added and selected.
void TChildFile::RefreshDatabases(bool showErrors, const QString& wanted)
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    TFlagGuard filling(filling_);
    cbDatabaseName_->clear();
    auto keepWanted = [this, &wanted] {
        if (wanted.isEmpty()) return;
        const int at = cbDatabaseName_->findText(wanted, Qt::MatchFixedString);
        if (at >= 0) {
            cbDatabaseName_->setCurrentIndex(at);
            return;
        }
        QStringList items;
        for (int i = 0; i < cbDatabaseName_->count(); ++i) items.append(cbDatabaseName_->itemText(i));
        items.append(wanted);
        FillSorted(cbDatabaseName_, items);
        // After sorting, the exact text just added is searched, letter case included, so the added
        // entry is the one selected.
        cbDatabaseName_->setCurrentIndex(cbDatabaseName_->findText(wanted, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    };
    THourglass hourglass;
    try {
        QStringList databases;
        {
            // The connection is closed at the end of this block, before the box is filled.
            std::unique_ptr<TDMOServer> server = openCatalogue();
            server->ListDatabases(databases);
        }
        databases.append(kDefaultDatabase);
        FillSorted(cbDatabaseName_, databases);
        // Nothing is selected unless keepWanted finds or adds the wanted name.
        cbDatabaseName_->setCurrentIndex(-1);
        keepWanted();
        // Cleared only on success, so a failed listing is tried again on the next entry into the
        // box.
        databaseListStale_ = false;
    } catch (...) {
        // On failure the box holds only the wanted name; errors are raised again only when
        // showErrors is set.
        cbDatabaseName_->clear();
        keepWanted();
        if (showErrors) throw;
    }
}

void TChildFile::enterDatabaseBox()
{
    // Refreshes only when the list is stale and the window is not loading.
    if (!databaseListStale_ || loading_) return;
    RunGuarded([this] { RefreshDatabases(true, cbDatabaseName_->currentText()); });
}

void TChildFile::AddObjects()
{
    TObjectList* list = CurrentObjectList();
    if (!list) return;
    // Object pages 1 … 7 map to kinds 0 … 6.
    const int kind = SelectedPageIndex() - 1;
    std::unique_ptr<TDMOServer> server;
    QString database;
    {
        THourglass hourglass;
        server = openCatalogue();
        database = ResolveDatabaseName(*server, cbDatabaseName_->currentText());
    }
    QStringList patterns;
    // On Cancel nothing changes and the file keeps its saved state; on OK each kept pattern goes
    // to the data page under this kind.
    if (!RunAddObjectsDialog(kind, *server, *list, database, this, &patterns)) return;
    for (const QString& pattern : patterns) dataPage_->AddPattern(kind, pattern);
    SetSaved(false);
}

void TChildFile::AddAllObjects()
{
    TObjectList* list = CurrentObjectList();
    if (!list) return;
    const int kind = SelectedPageIndex() - 1;
    THourglass hourglass;
    std::unique_ptr<TDMOServer> server = openCatalogue();
    const QString database = ResolveDatabaseName(*server, cbDatabaseName_->currentText());
    QList<QPair<QString, QString>> objects = CatalogueObjects(*server, kind, database);
    // The connection is closed before the list is changed.
    server.reset();
    QList<QPair<QString, QString>> missing;
    for (const auto& pair : objects)
        if (!list->ContainsObject(pair.first, pair.second)) missing.append(pair);
    // When the list already holds every catalogue object, nothing changes and the file is not
    // marked.
    if (missing.isEmpty()) return;
    list->setUpdatesEnabled(false);
    list->clearSelection();
    QTreeWidgetItem* last = nullptr;
    for (const auto& [name, owner] : missing) {
        last = list->AddObject(name, owner, kind);
        // Only the newly added rows end up selected.
        last->setSelected(true);
    }
    list->SortRows();
    // NoUpdate makes the last row current without reducing the selection to it.
    list->setCurrentItem(last, 0, QItemSelectionModel::NoUpdate);
    list->scrollToItem(last);
    list->setUpdatesEnabled(true);
    SetSaved(false);
}

void TChildFile::RemoveObjects()
{
    TObjectList* list = CurrentObjectList();
    if (!list) return;
    // Deleting the items removes them from the list; the file is marked unsaved even when nothing
    // was selected.
    qDeleteAll(list->selectedItems());
    SetSaved(false);
}

void TChildFile::RemoveAllObjects()
{
    TObjectList* list = CurrentObjectList();
    if (!list) return;
    // The whole list goes at once and nothing brings it back, so a filled list is only emptied
    // when the user agrees.
    if (const int count = list->RowCount(); count > 0) {
        const QString text = count == 1 ? QStringLiteral("Remove the one object from this list?")
                                        : QStringLiteral("Remove all %1 objects from this list?").arg(count);
        // Any answer but Yes keeps the list; an empty list is cleared without asking.
        if (QMAppMessage(text, qmtQuestion, 2, qmbYesNo) != qmYes) return;
    }
    list->clear();
    SetSaved(false);
}

// ---- Saving ------------------------------------------------------------------------------------------

bool TChildFile::SaveFile()
{
    // An untitled file goes through Save As, which returns false when the user cancels.
    if (file_->FileName == kUntitled) return SaveFileAs();
    UpdateCommandFile();
    // If saving raises, SetSaved is not reached and the window stays marked unsaved.
    file_->Save();
    SetSaved(true);
    return true;
}

namespace {

// The save dialog of the window; an empty text when cancelled.
QString askSavePath(QWidget* parent, const QString& name)
{
    QFileDialog dlg(parent, QStringLiteral("Save As..."));
    dlg.setObjectName(QStringLiteral("dlgSave"));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // Overwriting an existing file is confirmed, and ".qvx" is added when no suffix is typed.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, false);
    dlg.setDefaultSuffix(QStringLiteral("qvx"));
    dlg.setNameFilters({QStringLiteral("Tavilor Files (*.qvx)"), QStringLiteral("All Files (*)")});
    if (!name.isEmpty()) dlg.selectFile(name);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().first();
}

}  // namespace

bool TChildFile::SaveFileAs()
{
    // The current file name is offered as the suggestion.
    const QString target = askSavePath(this, file_->FileName);
    if (target.isEmpty()) return false;
    SaveFileTo(target);
    return true;
}

void TChildFile::SaveFileTo(const QString& path)
{
    UpdateCommandFile();
    file_->SaveAs(path);  // raises; FileName stays then
    // The new name is taken only after SaveAs succeeded.
    SetFilePath(path);
    SetSaved(true);
}

bool TChildFile::SaveCopyAs()
{
    // No name is suggested; the window's own file name and saved state stay as they were.
    const QString target = askSavePath(this, QString());
    if (target.isEmpty()) return false;
    SaveCopyTo(target);
    return true;
}

void TChildFile::SaveCopyTo(const QString& path)
{
    // The controls are still copied into the in-memory file first, so it holds the current edits.
    UpdateCommandFile();
    file_->SaveCopyAs(path);
}

// ---- Closing --------------------------------------------------------------------------------------------

bool TChildFile::CloseQuery()
{
    // Refused while loading; with the file saved or the prompt option off, the window closes
    // without asking.
    if (loading_) return false;
    if (saved_ || !VELKOptions().PromptOnClose) return true;
    const int answer = QMAppMessage(QStringLiteral("Save changes to '%1'?").arg(fileNamePart(file_->FileName)),
                                    qmtQuestion, 1, qmbYesNoCancel);
    // No closes without saving; Cancel, or any other answer, keeps the window open.
    if (answer == qmNo) return true;
    if (answer != qmYes) return false;
    bool done = false;
    try {
        // False when Save As was cancelled, which keeps the window open.
        done = SaveFile();
    } catch (...) {
        // A failed save keeps the window open; the error is shown here because a close may be
        // asked from inside the framework's event delivery.
        HandleApplicationException(std::current_exception());
        return false;
    }
    if (done)
        if (TShellHost* host = ShellHost()) host->AddRecentCommandFile(file_->FileName);
    return done;
}

void TChildFile::closeEvent(QCloseEvent* event)
{
    if (!CloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
}

// ---- Edit questions ------------------------------------------------------------------------------------

namespace {

struct FocusedControl {
    // At most one of the three fields is set.
    QLineEdit* edit = nullptr;   // a single-line edit of its own
    QComboBox* combo = nullptr;  // an editable combo box
    TObjectList* list = nullptr;
};

FocusedControl focusedControl(const QWidget* window)
{
    FocusedControl f;
    QWidget* w = QApplication::focusWidget();
    // Only focus inside this window counts.
    if (!w || !window->isAncestorOf(w)) return f;
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        if (combo->isEditable()) f.combo = combo;
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        // A line edit inside an editable combo box counts as that combo box.
        if (auto* owner = qobject_cast<QComboBox*>(edit->parentWidget()); owner && owner->isEditable())
            f.combo = owner;
        else f.edit = edit;
    } else {
        f.list = qobject_cast<TObjectList*>(w);
    }
    return f;
}

}  // namespace

bool TChildFile::CanUndo() const
{
    const FocusedControl f = focusedControl(this);
    // Undo is offered only for plain line edits, not for combo boxes.
    return f.edit && f.edit->isUndoAvailable();
}

bool TChildFile::CanCutCopy() const
{
    const FocusedControl f = focusedControl(this);
    return (f.edit && f.edit->hasSelectedText()) || (f.combo && f.combo->lineEdit()->hasSelectedText());
}

bool TChildFile::CanPaste() const
{
    const FocusedControl f = focusedControl(this);
    return f.edit || f.combo;
}

bool TChildFile::CanDelete() const
{
    const FocusedControl f = focusedControl(this);
    return (f.edit && !f.edit->text().isEmpty()) || (f.combo && !f.combo->currentText().isEmpty());
}

bool TChildFile::CanSelectAll() const
{
    const FocusedControl f = focusedControl(this);
    // Text that can be deleted or a list with rows allows Select All.
    return CanDelete() || (f.list && f.list->RowCount() > 0);
}

// ---- Menus -----------------------------------------------------------------------------------------------

void TChildFile::updateWindowActions()
{
    TShellHost* host = ShellHost();
    const bool objectPage = CurrentObjectList() != nullptr;
    // Covers the first six actions; Reset is left as it is. When the shell has an action of the
    // same name, its icon (if the window's has none) and its enabled state are taken over.
    for (int i = 0; i < 6; ++i) {
        const QString name = QString::fromLatin1(kActions[i].name);
        QAction* own = WindowAction(name);
        QAction* main = host ? host->FindAction(name) : nullptr;
        if (main && own->icon().isNull()) own->setIcon(main->icon());
        bool enabled = false;
        if (main) {
            enabled = main->isEnabled();
        } else if (i < 2) {
            enabled = objectPage;
        } else if (i == 2) {
            enabled = CurrentSelectedObjectCount() > 0;
        } else if (i == 3) {
            enabled = CurrentObjectCount() > 0;
        }
        own->setEnabled(enabled);
    }
}

QMenu* TChildFile::ObjectMenu()
{
    // Updated just before the menu is shown.
    updateWindowActions();
    return popObjects_;
}

QMenu* TChildFile::OptionsMenu() { return popOptions_; }

void TChildFile::contextMenuEvent(QContextMenuEvent* event)
{
    QWidget* at = childAt(event->pos());
    QWidget* page = pages_->currentWidget();
    const bool onPage = at && (at == page || page->isAncestorOf(at));
    // The Data Options page has neither the objects' nor the switches' menu.
    if (onPage && pages_->currentIndex() == kPageCount - 1) return;
    // Pages 8 and 9 get the options menu; everywhere else, the tree and title included, the
    // objects menu appears.
    const bool optionPage = pages_->currentIndex() >= 8 && onPage;
    QMenu* menu = optionPage ? OptionsMenu() : ObjectMenu();
    menu->popup(event->globalPos());
    event->accept();
}

// ---- Keys and focus ------------------------------------------------------------------------------------

void TChildFile::installKeyPreview()
{
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

bool TChildFile::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        // An apostrophe typed anywhere in the window is dropped, but for the Data Options page:
        // a row filter's condition quotes its strings.
        auto* key = static_cast<QKeyEvent*>(event);
        const auto* target = qobject_cast<QWidget*>(watched);
        // The filter also covers the window itself, so the apostrophe is dropped wherever it is
        // typed outside the data page.
        if (key->text() == QStringLiteral("'") && !(target && dataPage_->isAncestorOf(target))) return true;
        break;
    }
    case QEvent::ShortcutOverride: {
        // F1 asks for this window's help topic, not the main window's contents.
        auto* key = static_cast<QKeyEvent*>(event);
        // Accepting the ShortcutOverride stops the F1 shortcut from triggering and lets the key go
        // on as a key press; the keypad modifier is ignored.
        if (key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::FocusIn:
        if (watched == cbDatabaseName_) {
            // Coming back from another window (an error shown by the refresh itself) or from the
            // box's own list is no new entry.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Every other focus reason, such as Tab or a click, is a new entry and may refresh the
            // list.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) enterDatabaseBox();
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // Moves and resizes of the frame keep lastGeometry_ current for savePlacement.
        if (watched == watchedFrame_) TrackNormalGeometry(watchedFrame_, lastGeometry_);
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Options and placement -----------------------------------------------------------------------------

void TChildFile::ApplyOptions()
{
    // Read once, in the constructor; it decides whether placement is read on show and written on
    // destruction.
    placementActive_ = VELKOptions().SaveWindow;
}

void TChildFile::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const bool first = !placementRestored_;
    // Called on every show; the stored placement is read only the first time.
    restorePlacement();
    if (first) {
        // Once the frame has its size, the tree gets its width back from the first layout.
        QTimer::singleShot(0, this, [this] {
            // When the frame leaves no more room than the tree's width, the splitter is left as it
            // is.
            const int total = splitter_->width() - splitter_->handleWidth();
            if (total > treeWidth_) splitter_->setSizes({treeWidth_, total - treeWidth_});
        });
    }
    // Queued, so the window appears before the network lists are fetched.
    if (catalogueListsPending_)
        QTimer::singleShot(0, this, [this] { RunGuarded([this] { LoadCatalogueLists(); }); });
}

QWidget* TChildFile::frame() const { return PlacementFrame(this); }

namespace {

// The window's own size, within the MDI area when that is smaller (never below the minimum), so
// that a new window's frame buttons can be reached.
QSize defaultFrameSize(QWidget* frame)
{
    // The default size, bounded by the MDI viewport and then raised to the minimum: an area
    // narrower than the default width gives the area's width, but never less than kMinimumWidth.
    QSize size(TChildFile::kDefaultWidth, TChildFile::kDefaultHeight);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame); sub && sub->mdiArea()) {
        const QSize area = sub->mdiArea()->viewport()->size();
        if (area.isValid() && !area.isEmpty()) size = size.boundedTo(area);
    }
    return size.expandedTo(QSize(TChildFile::kMinimumWidth, TChildFile::kMinimumHeight));
}

}  // namespace

void TChildFile::restorePlacement()
{
    QWidget* f = frame();
    if (!f) return;
    // The frame can change, for example once the window is placed in an MDI subwindow; the filter
    // moves to the new frame, and the window itself keeps the filter it already has.
    if (f != watchedFrame_) {
        if (watchedFrame_) watchedFrame_->removeEventFilter(this);
        watchedFrame_ = f;
        if (f != this) f->installEventFilter(this);
        f->setMinimumSize(kMinimumWidth, kMinimumHeight);
    }
    if (placementRestored_) return;
    placementRestored_ = true;
    const Hive root = QMApp().RegistryRoot;
    const QString key = storageKey();
    if (placementActive_) {
        // The current position with the default size is the fallback; ReadPlacement overwrites it
        // when a placement is stored, and stored sizes below the minimum are raised to it.
        if (TQMPlacement p{f->x(), f->y(), kDefaultWidth, kDefaultHeight}; ReadPlacement(root, key, p)) {
            f->setGeometry(p.Left, p.Top, std::max(p.Width, kMinimumWidth), std::max(p.Height, kMinimumHeight));
        } else if (f != this) {
            f->resize(defaultFrameSize(f));
        }
        for (int kind = 0; kind < TCmdFile::KindCount; ++kind) {
            TObjectList* list = lists_[static_cast<std::size_t>(kind)];
            for (int column = 0; column < 2; ++column) {
                const QString name = QStringLiteral("%1Col%2").arg(QLatin1String(kColumnKeys[kind])).arg(column);
                // Stored as "TablesCol0", "TablesCol1" and so on; a missing value keeps the
                // current width.
                list->setColumnWidth(column, RegReadInteger(root, key, name, list->columnWidth(column)));
            }
        }
    } else if (f != this) {
        f->resize(defaultFrameSize(f));
    }
    KeepInsideMdiArea(f);
    // Recorded here too, so the destructor can save it even if the frame never moves.
    lastGeometry_ = f->geometry();
}

void TChildFile::savePlacement() const
{
    // Skipped when the option is off, or when no geometry was ever recorded because the window was
    // never shown.
    if (!placementActive_ || !lastGeometry_.isValid()) return;
    const Hive root = QMApp().RegistryRoot;
    const QString key = storageKey();
    // The writes of this function are grouped into one registry batch.
    TQMRegistryBatch batch(root);
    WritePlacement(root, key, lastGeometry_);
    for (int kind = 0; kind < TCmdFile::KindCount; ++kind) {
        const TObjectList* list = lists_[static_cast<std::size_t>(kind)];
        for (int column = 0; column < 2; ++column) {
            const QString name = QStringLiteral("%1Col%2").arg(QLatin1String(kColumnKeys[kind])).arg(column);
            RegWriteInteger(root, key, name, list->columnWidth(column));
        }
    }
}

}  // namespace tavil
