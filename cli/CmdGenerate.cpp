// tavilc generate: the script of a command file, as the program's Generate command makes it.
#include "app/model/TCmdFile.h"
#include "app/runs/TGeneration.h"
#include "app/runs/TOutputFile.h"
#include "app/support/EQMException.h"
#include "cli/CliSupport.h"
#include "cli/Commands.h"

#include <unistd.h>

namespace tavil::cli {

namespace {

const char kHelp[] =
    "Usage: tavilc generate FILE.qvx [-o OUT.sql]\n"
    "\n"
    "Writes the script of the command file FILE.qvx: connects to its server with its login,\n"
    "scripts its objects with its switches, and writes the script as it is made to OUT.sql\n"
    "(a file is replaced only when the whole script is there; a device or FIFO is written in\n"
    "place) or to standard output. A snapshot server named with a relative path\n"
    "(\"file:shop.snapshot\") is found beside the command file. Progress goes to standard\n"
    "error when it is a terminal. SIGINT or SIGTERM stops the run and leaves no output file.\n"
    "\n"
    "Options:\n"
    "  -o, --output OUT.sql  write the script to this file (\"-\" for standard output)\n"
    "  -h, --help            show this text\n"
    "\n"
    "Exit status: 0 when the script was written, 1 when the run failed (the reason is on\n"
    "standard error), 2 for wrong usage, 130 or 143 when stopped by SIGINT or SIGTERM.\n";

int RunGenerate(const QStringList& arguments)
{
    const Arguments args = parseArguments(arguments, {{"output", 'o', true}, {"help", 'h', false}});
    if (!args.error.isEmpty()) return usageError("generate", args.error);
    if (args.has(QStringLiteral("help"))) {
        print(stdout, QString::fromLatin1(kHelp));
        return kExitOk;
    }
    if (args.positional.size() != 1) return usageError("generate", QStringLiteral("name one command file"));
    const QString output = args.value(QStringLiteral("output"));
    const bool toStdout = output.isEmpty() || output == QLatin1String("-");

    try {
        loadOptions();
        const std::unique_ptr<TCmdFile> file = loadCommandFile(args.positional.first());
        TerminalProgress progress;
        progress.message(QStringLiteral("Generating script. Please wait..."));
        auto percent = [&progress](int p) { progress.percent(p); };
        auto message = [&progress](const QString& m) { progress.message(m); };
        if (toStdout) {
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
