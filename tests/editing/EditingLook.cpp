// Not a test: draws every page of a command-file window, every wizard step and the add-objects
// dialog over the sample database into PNG files, to be looked at.
//   xvfb-run -a editing_look SNAPSHOT OUTPUT_DIR
#include "app/catalogue/TDMOServer.h"
#include "app/editing/TAddObjectDlg.h"
#include "app/editing/TChildFile.h"
#include "app/editing/TDataOptionsPage.h"
#include "app/editing/TEditingCatalogue.h"
#include "app/editing/TNewWizard.h"
#include "app/editing/TObjectList.h"
#include "app/shell/TVELKMain.h"
#include "app/shell/core/TVELKOptions.h"
#include "app/shell/messages/QMErrorHandler.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace tavil;

namespace {

// Lets pending layout and paint events run, then waits briefly, so the grab shows the widget in a
// settled state.
void save(QWidget* w, const QString& dir, const QString& name)
{
    QApplication::processEvents();
    QTest::qWait(30);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    // The picture goes to OUTPUT_DIR/name.png. Each written path is printed on stdout, and a
    // failed write is reported on stderr without stopping the run.
    if (!w->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else std::printf("%s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv)
{
    // When the first argument is --help or -h, usage is printed and the program exits with 0. Any
    // other call with fewer than two arguments exits with status 2.
    if (argc > 1 && (QByteArray(argv[1]) == "--help" || QByteArray(argv[1]) == "-h")) {
        std::printf("Usage: editing_look SNAPSHOT OUTPUT_DIR\n"
                    "Draws the command-file window's pages, the wizard's steps and the add-objects dialog\n"
                    "over the snapshot's first database into PNG files in OUTPUT_DIR.\n");
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "Usage: editing_look SNAPSHOT OUTPUT_DIR\n");
        return 2;
    }
    // The temporary directory lives as long as main. XDG_CONFIG_HOME is pointed at it before
    // QApplication exists, so settings written under the XDG config location go to a throwaway
    // directory, and so does the saved sample file at the end.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication app(argc, argv);
    // A relative snapshot path is made absolute before it becomes a "file:" server name. The same
    // name then serves every catalogue, window and wizard below.
    const QString server = QStringLiteral("file:") + QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const QString out = QString::fromLocal8Bit(argv[2]);
    // mkpath creates OUTPUT_DIR and any missing parents, and it succeeds when the directory
    // already exists.
    QDir().mkpath(out);
    // With window saving and close prompts off, stored placements do not change the pictures, and
    // the windows can be deleted without a modal question.
    VELKOptions().SaveWindow = false;
    VELKOptions().PromptOnClose = false;
    // The wizard's server box is filled from this lister, so it shows these two fixed names
    // instead of the result of a search.
    SetServerLister([](QStringList& L) { L = QStringList{QStringLiteral("SQLPROD01"), QStringLiteral("SQLTEST\\DEV")}; });

    QString database;
    QList<QPair<QString, QString>> tables;
    {
        // The catalogue exists only inside this block. It reads the default database and its
        // tables as (name, owner) pairs, with kind 0 being tables, as in the object lists.
        TDMOServer catalogue(server, true, QString(), QString());
        database = catalogue.DefaultDatabase();
        tables = catalogue.ObjectOwners(0, database);
    }

    // The command-file window over the sample, with some tables chosen.
    auto file = std::make_unique<TCmdFile>();
    file->Connection.ServerName = server;
    file->Connection.DatabaseName = database;
    // Every other table, from the first, goes into the file. With five tables, indices 0, 2 and 4
    // are taken. Each pair is swapped into TDBObject's (owner, name) order.
    for (int i = 0; i < tables.size(); i += 2)
        file->Tables.Add(std::make_unique<TDBObject>(tables[i].second, tables[i].first));
    file->Views.Add(std::make_unique<TDBObject>(QStringLiteral("dbo"), QStringLiteral("vBookList")));
    // Data settings with a filter the runs would refuse, so that its mark shows.
    file->DataOptions.RowsPerInsert = 100;
    file->DataOptions.OrderRows = true;
    file->DataOptions.ScriptDates = false;
    file->DataOptions.RowFilters = {{QStringLiteral("dbo.Orders"), QStringLiteral("OrderDate >= '20260101' AND Status <> 'cancelled'")},
                                    {QStringLiteral("dbo.Books"), QStringLiteral("Price > 10; DROP TABLE x")}};
    // Name patterns are (kind, pattern, flag) entries, two for kind 0 and one for kind 1, so the
    // patterns list captured later is not empty.
    file->DataOptions.NamePatterns = {{0, QStringLiteral("sales.*"), false}, {0, QStringLiteral("*.tmp_*"), true},
                                      {1, QStringLiteral("reporting.*"), false}};
    // The window takes ownership of the file. Its catalogue lists are loaded explicitly after a
    // short wait, once it is shown.
    TChildFile* w = TChildFile::NewCommandFileWindow(std::move(file));
    w->show();
    QTest::qWait(100);
    w->LoadCatalogueLists();
    // The names are in page order and pages are numbered from 1, so page 2 uses names[1] and is
    // saved as window-02-tables.
    const char* const names[TChildFile::kPageCount] = {"connection", "tables",     "views",    "procedures",
                                                       "defaults",   "rules",      "types",    "functions",
                                                       "formatting", "advanced",   "data"};
    for (int page = 1; page <= TChildFile::kPageCount; ++page) {
        w->ShowPage(page);
        // On the Tables page the second chosen row is selected when there is one, so the picture
        // shows a selection.
        if (page == 2 && w->ObjectList(0)->RowCount() > 1) w->ObjectList(0)->Row(1)->setSelected(true);
        save(w, out, QStringLiteral("window-%1-%2").arg(page, 2, 10, QLatin1Char('0')).arg(QLatin1String(names[page - 1])));
    }
    w->DataPage()->Lists()->setCurrentIndex(1);
    save(w, out, QStringLiteral("window-11b-data-patterns"));
    // The data page is captured once at the window's minimum size, and then the window gets its
    // former size back.
    const QSize normal = w->size();
    w->resize(TChildFile::kMinimumWidth, TChildFile::kMinimumHeight);
    save(w, out, QStringLiteral("window-11c-data-smallest"));
    w->resize(normal);
    w->ShowPage(1);
    // Back on the connection page, the second authentication choice is picked and a user and
    // password are filled in for the login picture.
    w->AuthenticationBox()->setCurrentIndex(1);
    w->UsernameEdit()->setText(QStringLiteral("sa"));
    w->PasswordEdit()->setText(QStringLiteral("secret"));
    save(w, out, QStringLiteral("window-01b-sql-login"));

    // The add-objects dialog for tables.
    {
        // Kind 0 opens the dialog for tables, with the command-file window as parent. The dialog
        // gets a catalogue of its own and is loaded against the window's Tables list.
        TAddObjectDlg dlg(0, w);
        TDMOServer catalogue(server, true, QString(), QString());
        dlg.Load(catalogue, database, *w->ObjectList(0));
        dlg.show();
        if (dlg.LeftList()->RowCount() > 0) dlg.LeftList()->Row(0)->setSelected(true);
        // The selection was changed directly, so the buttons are brought up to date by hand before
        // the picture.
        dlg.UpdateButtons();
        save(&dlg, out, QStringLiteral("add-objects-tables"));
        dlg.SetFilter(QStringLiteral("dbo.A*"));
        save(&dlg, out, QStringLiteral("add-objects-tables-filter"));
        // The filter "dbo.A*" is kept as a pattern and then replaced by another filter, so the
        // last picture shows the kept pattern next to a new filter.
        dlg.AddFilterAsPattern();
        dlg.SetFilter(QStringLiteral("*order*"));
        save(&dlg, out, QStringLiteral("add-objects-tables-pattern-kept"));
    }

    // The wizard, step by step.
    {
        TNewWizard wizard;
        wizard.show();
        for (int step = 0; step < TNewWizard::kStepCount; ++step) {
            // Step 1 is captured once as it first appears. Only then does its server box get the
            // snapshot's name, which the later steps connect to.
            if (step == 1) {
                save(&wizard, out, QStringLiteral("wizard-01a-source-initial"));
                wizard.ServerBox()->setEditText(server);
            }
            // Steps 2 to 6 are the object steps. When more than two rows are available, rows 0 and
            // 2 are moved to the chosen list, and the new first row is selected, so both lists
            // appear in use.
            if (step >= 2 && step <= 6) {
                TObjectList* available = wizard.Step(step).available;
                if (available->RowCount() > 2) {
                    available->Row(0)->setSelected(true);
                    available->Row(2)->setSelected(true);
                    wizard.AddSelected(step);
                    available->Row(0)->setSelected(true);
                    wizard.UpdateButtons();
                }
            }
            if (step == TNewWizard::kDataStep) wizard.DataPage()->AddPattern(1, QStringLiteral("reporting.*"));
            // Steps are numbered from 0 with two digits, as in wizard-00. The last step is
            // captured without moving on.
            save(&wizard, out, QStringLiteral("wizard-%1").arg(step, 2, 10, QLatin1Char('0')));
            if (step < TNewWizard::kStepCount - 1) wizard.GoToStep(step + 1);
        }
    }
    // The window is deleted only after the dialog, which had it as parent and was loaded from its
    // Tables list.
    delete w;

    // A command file from the samples in the main window.
    {
        // Registering the command-file windows with the shell hooks lets the main window open a
        // saved command file as one of its children.
        RegisterCommandFileWindows(ShellHooks());
        TVELKMain main(QStringList{}, TServerAvailability{});
        main.resize(1000, 640);
        main.show();
        QTest::qWait(100);
        TCmdFile sample;
        sample.Connection.ServerName = server;
        sample.Connection.DatabaseName = database;
        // The main window's sample lists every table, unlike the window above, which listed every
        // other one.
        for (const auto& [name, owner] : tables) sample.Tables.Add(std::make_unique<TDBObject>(owner, name));
        // The file is saved into the temporary config directory and reopened through the main
        // window, which then shows its Tables page.
        const QString path = config.filePath(QStringLiteral("sample.qvx"));
        sample.SaveAs(path);
        TCommandFileChild* child = main.OpenCommandFile(path);
        QTest::qWait(200);
        child->ShowPage(2);
        // Actions are updated after the page change, so the menus and toolbar in the picture match
        // the Tables page.
        main.UpdateActions();
        save(&main, out, QStringLiteral("main-window-tables"));
    }
    return 0;
}
