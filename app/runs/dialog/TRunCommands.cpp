// The runs of a command file in the run dialog.
#include "app/model/TCmdFile.h"
#include "app/runs/TGeneration.h"
#include "app/runs/TSplitOutput.h"
#include "app/runs/TVerification.h"
#include "app/runs/dialog/TProgressDlg.h"

namespace tavil {

namespace {

// Default generator: hands the command file to the runs library's Generate along with the cancel
// request of the calling thread, which is the run's thread when a dialog job calls it.
QString generate(const TCmdFile& file, const TPercentSink& percent, const TMessageSink& message)
{
    return Generate(file, percent, message, TProgressDlg::CurrentRunCancel());
}

// Default verifier: wraps the dialog's output in a sink adapter so that Verify can write its
// report through it, and passes the run's cancel request.
void verify(const TCmdFile& file, TVerificationOutput& out)
{
    TVerificationSinkFor<TVerificationOutput> sink(out);
    Verify(file, sink, TProgressDlg::CurrentRunCancel());
}

// A function-local static, initialised on first use; SetRunners assigns to it, and every later run
// reads it from the run's thread.
TProgressDlg::TGenerator& generator()
{
    static TProgressDlg::TGenerator g = generate;
    return g;
}

TProgressDlg::TVerifier& verifier()
{
    static TProgressDlg::TVerifier v = verify;
    return v;
}

}  // namespace

void TProgressDlg::SetRunners(TGenerator g, TVerifier v)
{
    // An empty function passed in restores the library default, so SetRunners({}, {}) undoes any
    // replacement.
    generator() = g ? std::move(g) : TGenerator(generate);
    verifier() = v ? std::move(v) : TVerifier(verify);
}

bool TProgressDlg::RunGeneration(const TCmdFile& cmdFile, QString& resultFileName, QWidget* parent)
{
    std::array<int, 7> counts{};
    // Only the first KindCount entries are filled; any entries past that stay zero from the
    // value-initialised array.
    for (int k = 0; k < TCmdFile::KindCount; ++k) counts[k] = cmdFile.Objects(k).Count();
    // The job keeps a pointer, not a copy, so cmdFile must stay alive for the whole run;
    // RunGenerationJob returns only after the dialog has closed.
    const TCmdFile* file = &cmdFile;
    return RunGenerationJob(
        cmdFile.Connection.ServerName, cmdFile.Connection.DatabaseName, counts,
        [file](const TPercentSink& percent, const TMessageSink& message) {
            return generator()(*file, percent, message);
        },
        resultFileName, parent);
}

bool TProgressDlg::RunGenerationToFolder(const TCmdFile& cmdFile, const QString& folder, QString& written,
                                         QWidget* parent)
{
    std::array<int, 7> counts{};
    for (int k = 0; k < TCmdFile::KindCount; ++k) counts[k] = cmdFile.Objects(k).Count();
    const TCmdFile* file = &cmdFile;
    return RunGenerationJob(
        cmdFile.Connection.ServerName, cmdFile.Connection.DatabaseName, counts,
        [file, folder](const TPercentSink& percent, const TMessageSink& message) {
            // GenerateToFolder returns no path, so the job reports the folder itself as its
            // result.
            GenerateToFolder(*file, folder, percent, message, CurrentRunCancel());
            return folder;
        },
        written, parent);
}

void TProgressDlg::RunVerification(const TCmdFile& cmdFile, QWidget* parent)
{
    const TCmdFile* file = &cmdFile;
    RunVerificationJob(
        cmdFile.FileName,
        [file](TVerificationOutput& out) {
            verifier()(*file, out);
        },
        parent);
}

}  // namespace tavil
