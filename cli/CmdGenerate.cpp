// tavilc generate: the script of a command file, as the program's Generate command makes it.
#include "app/model/TCmdFile.h"
#include "app/runs/TGeneration.h"
#include "app/runs/TOutputFile.h"
#include "app/runs/TSplitOutput.h"
#include "app/support/EQMException.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <unistd.h>

namespace tavil::cli {

namespace {

const char kHelp[] =
    "Usage: tavilc generate FILE.qvx [-o OUT.sql | --split DIR] [data options]\n"
    "\n"
    "Writes the script of the command file FILE.qvx: connects to its server with its login,\n"
    "scripts its objects with its switches, and writes the script as it is made to OUT.sql\n"
    "(a file is replaced only when the whole script is there; a device or FIFO is written in\n"
    "place) or to standard output. A snapshot server named with a relative path\n"
    "(\"file:shop.snapshot\") is found beside the command file. Progress goes to standard\n"
    "error when it is a terminal; what the script leaves out of the source goes there always,\n"
    "as warnings. SIGINT or SIGTERM stops the run and leaves no output file.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT.sql  write the script to this file (\"-\" for standard output)\n"
    "  --split DIR           write the script as a folder of files: a folder per kind, a file\n"
    "                        per object (Tables/dbo.Orders.sql, Data/dbo.Orders.sql...) and\n"
    "                        run-all.sql, which runs them in order with sqlcmd's :r (run it from\n"
    "                        DIR). DIR is replaced as a whole once every file is written; a DIR\n"
    "                        that holds files but no run-all.sql is refused\n"
    "  -h, --help            show this text\n"
    "\n"
    "Data options (for this run only; they override section [Data] of the command file):\n"
    "  --rows-per-insert N   rows per INSERT statement, 1 to 1000 (more than 1 for SQL Server\n"
    "                        2008 and later sources, and not with the 7.0 switch)\n"
    "  --jobs N              read the rows of up to N tables at once, each over a connection of\n"
    "                        its own, 1 to 8; the script is the same as with one\n"
    "  --order-rows          read rows by primary key, else clustered index, else every column\n"
    "  --no-dates            leave \"Script Date: ...\" out of the header lines\n"
    "  --filter TABLE=COND   script only the rows of TABLE (owner.name) where COND holds;\n"
    "                        repeat for more tables; COND is T-SQL, one condition without \";\"\n"
    "                        or comments (a snapshot server refuses filters)\n"
    "  --tables PATTERN      also script the tables PATTERN matches (\"sales.*\", \"dbo.Order%\":\n"
    "                        * or % for any characters, owner before the first \".\"); repeatable\n"
    "  --exclude-tables PATTERN  leave out the tables PATTERN matches from those patterns bring\n"
    "  --views, --procedures, --defaults, --rules, --types, --functions PATTERN\n"
    "  --exclude-views, --exclude-procedures, --exclude-defaults, --exclude-rules,\n"
    "  --exclude-types, --exclude-functions PATTERN   the same for the other kinds\n"
    "\n"
    "Exit status: 0 when the script was written, 1 when the run failed (the reason is on\n"
    "standard error), 2 for wrong usage, 130 or 143 when stopped by SIGINT or SIGTERM.\n";

// The pattern options of each kind, in TCmdFile's kind order: including, then excluding.
const char* const kPatternOptions[TCmdFile::KindCount][2] = {
    {"tables", "exclude-tables"},   {"views", "exclude-views"}, {"procedures", "exclude-procedures"},
    {"defaults", "exclude-defaults"}, {"rules", "exclude-rules"}, {"types", "exclude-types"},
    {"functions", "exclude-functions"},
};

int RunGenerate(const QStringList& arguments)
{
    QList<OptionSpec> options = {{"output", 'o', true},     {"help", 'h', false},      {"split", 0, true},
                                 {"rows-per-insert", 0, true}, {"jobs", 0, true},         {"order-rows", 0, false},  {"no-dates", 0, false},
                                 {"filter", 0, true, true}};
    for (const auto& kind : kPatternOptions)
        for (const char* name : kind)
            options.append({name, 0, true, true});
    const Arguments args = parseArguments(arguments, options);
    if (!args.error.isEmpty()) return usageError("generate", args.error);
    if (args.has(QStringLiteral("help"))) {
        print(stdout, QString::fromLatin1(kHelp));
        return kExitOk;
    }
    if (args.positional.size() != 1) return usageError("generate", QStringLiteral("name one command file"));
    int rowsPerInsert = 0;
    if (args.has(QStringLiteral("rows-per-insert"))) {
        bool ok = false;
        rowsPerInsert = args.value(QStringLiteral("rows-per-insert")).toInt(&ok);
        if (!ok || rowsPerInsert < 1 || rowsPerInsert > TDBDataOptions::MaxRowsPerInsert)
            return usageError("generate", QStringLiteral("--rows-per-insert takes a number from 1 to 1000"));
    }
    int jobs = 0;
    if (args.has(QStringLiteral("jobs"))) {
        bool ok = false;
        jobs = args.value(QStringLiteral("jobs")).toInt(&ok);
        if (!ok || jobs < 1 || jobs > TDBDataOptions::MaxJobs)
            return usageError("generate", QStringLiteral("--jobs takes a number from 1 to 8"));
    }
    std::vector<TDBRowFilter> filters;
    for (const QString& f : args.values.value(QStringLiteral("filter"))) {
        const qsizetype eq = f.indexOf(QLatin1Char('='));
        if (eq <= 0 || !f.left(eq).contains(QLatin1Char('.')) || f.mid(eq + 1).trimmed().isEmpty())
            return usageError("generate", QStringLiteral("--filter takes OWNER.TABLE=CONDITION"));
        filters.push_back({f.left(eq).trimmed(), f.mid(eq + 1).trimmed()});
    }
    const QString output = args.value(QStringLiteral("output"));
    const QString split = args.value(QStringLiteral("split"));
    if (args.has(QStringLiteral("split")) && (split.isEmpty() || args.has(QStringLiteral("output"))))
        return usageError("generate", QStringLiteral("--split takes a folder, and not with -o"));
    const bool toStdout = split.isEmpty() && (output.isEmpty() || output == QLatin1String("-"));

    try {
        loadOptions();
        const std::unique_ptr<TCmdFile> file = loadCommandFile(args.positional.first());
        TDBDataOptions& data = file->DataOptions;
        if (rowsPerInsert > 0) data.RowsPerInsert = rowsPerInsert;
        if (jobs > 0) data.Jobs = jobs;
        if (args.has(QStringLiteral("order-rows"))) data.OrderRows = true;
        if (args.has(QStringLiteral("no-dates"))) data.ScriptDates = false;
        for (int kind = 0; kind < TCmdFile::KindCount; ++kind)
            for (const bool exclude : {false, true})
                for (const QString& p : args.values.value(QLatin1String(kPatternOptions[kind][exclude ? 1 : 0])))
                    data.NamePatterns.push_back({kind, p, exclude});
        for (const TDBRowFilter& f : filters) {
            std::erase_if(data.RowFilters, [&](const TDBRowFilter& r) { return r.Table.compare(f.Table, Qt::CaseInsensitive) == 0; });
            data.RowFilters.push_back(f);
        }
        ScriptNotes notes;
        {
        TerminalProgress progress;
        progress.message(QStringLiteral("Generating script. Please wait..."));
        auto percent = [&progress](int p) { progress.percent(p); };
        auto message = [&progress, &notes](const QString& m) {
            if (!notes.take(m)) progress.message(m);
        };
        if (!split.isEmpty()) {
            GenerateToFolder(*file, split, percent, message);
        } else if (toStdout) {
            GenerateTo(
                *file,
                [](const char* data, std::size_t size) {
                    WriteAll(STDOUT_FILENO, data, size, QStringLiteral("the script to standard output"));
                },
                percent, message);
        } else {
            GenerateToFile(*file, output, percent, message);
        }
        progress.percent(100);
        progress.message(QStringLiteral("Script generation succeeded."));
        }
        notes.print("generate");
        return kExitOk;
    } catch (const std::exception& e) {
        printError("generate", e);
    } catch (...) {
        printError("generate", QStringLiteral("Unexpected error."));
    }
    return kExitFailed;
}

}  // namespace

TAVILC_COMMAND(generate, "Write the script of a command file", RunGenerate)

}  // namespace tavil::cli
