// The run dialog. A run works on a thread of its own; what it reports is queued to the dialog's
// thread and shown there in order, so the dialog paints, moves and answers while the run
// connects and reads. While busy the dialog offers Cancel; closing it asks first, and it closes
// once the run has ended, so that the run's objects stay alive until then.
#include "app/runs/dialog/TProgressDlg.h"

#include "app/runs/TGeneration.h"
#include "app/support/EQMException.h"
#include "app/support/QMApplication.h"
#include "app/support/QMDialogKeys.h"
#include "app/support/QMTools.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMovie>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <algorithm>
#include <exception>

namespace tavil {

namespace {

QString& animationFolder()
{
    static QString folder;
    return folder;
}

thread_local RunCancel* t_runCancel = nullptr;

bool wasCancelled(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ERunCancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

QString errorMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const EQMException& e) {
        return e.Message;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

const char* const kSummary[7] = {
    "Tables scripted: %1",
    "Views scripted: %1",
    "Stored Procedures scripted: %1",
    "Defaults scripted: %1",
    "Rules scripted: %1",
    "User defined datatypes scripted: %1",
    "User defined functions scripted: %1",
};

}  // namespace

// The verification report, queued from the run's thread into the dialog's controls.
class TProgressDlg::Output : public TVerificationOutput {
public:
    explicit Output(TProgressDlg& dlg) : dlg_(dlg) {}
    void AppendLine(const QString& text) override
    {
        post([d = &dlg_, text] { d->txtDetails_->appendPlainText(text); });
    }
    void AppendToLine(const QString& text) override
    {
        post([d = &dlg_, text] {
            QTextCursor c(d->txtDetails_->document());
            c.movePosition(QTextCursor::End);
            c.insertText(text);
        });
    }
    void Progress(int percent) override
    {
        post([d = &dlg_, percent] { d->setProgress(percent); });
    }
    void Description(const QString& text) override
    {
        post([d = &dlg_, text] { d->setDescription(text); });
    }
    void ShowErrorMark() override
    {
        post([d = &dlg_] { d->imgError_->show(); });
    }

private:
    template <class F>
    void post(F&& f)
    {
        QMetaObject::invokeMethod(&dlg_, std::forward<F>(f), Qt::QueuedConnection);
    }
    TProgressDlg& dlg_;
};

RunCancel* TProgressDlg::CurrentRunCancel() { return t_runCancel; }

void TProgressDlg::SetAnimationFolder(const QString& folder) { animationFolder() = folder; }

TProgressDlg::TProgressDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TProgressDlg"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    imgIcon_ = new QLabel(this);
    imgIcon_->setObjectName(QStringLiteral("imgIcon"));
    imgIcon_->setGeometry(16, 16, 32, 32);
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull()) icon = style()->standardIcon(QStyle::SP_FileDialogContentsView, nullptr, this);
    imgIcon_->setPixmap(icon.pixmap(32, 32));

    anWait_ = new QLabel(this);
    anWait_->setObjectName(QStringLiteral("anWait"));
    anWait_->setGeometry(16, 16, 32, 32);
    anWait_->hide();

    imgError_ = new QLabel(this);
    imgError_->setObjectName(QStringLiteral("imgError"));
    imgError_->setGeometry(16, 32, 16, 16);
    imgError_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(16, 16));
    imgError_->hide();

    lblDescription_ = new QLabel(this);
    lblDescription_->setObjectName(QStringLiteral("lblDescription"));
    lblDescription_->setGeometry(56, 16, 353, 33);
    lblDescription_->setWordWrap(true);
    lblDescription_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDescription_->setTextFormat(Qt::PlainText);

    pBar_ = new QProgressBar(this);
    pBar_->setObjectName(QStringLiteral("pBar"));
    pBar_->setGeometry(56, 56, 353, 16);
    pBar_->setRange(0, 100);
    pBar_->setValue(0);
    pBar_->setTextVisible(false);

    cmdClose_ = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose_->setObjectName(QStringLiteral("cmdClose"));
    cmdClose_->setGeometry(424, 16, 75, 25);
    cmdClose_->setDefault(true);
    cmdClose_->setEnabled(false);
    connect(cmdClose_, &QPushButton::clicked, this, &TProgressDlg::reject);

    cmdDetails_ = new QPushButton(QStringLiteral("&Details >>"), this);
    cmdDetails_->setObjectName(QStringLiteral("cmdDetails"));
    cmdDetails_->setGeometry(424, 48, 75, 25);
    cmdDetails_->setAutoDefault(false);
    cmdDetails_->setEnabled(false);
    connect(cmdDetails_, &QPushButton::clicked, this, &TProgressDlg::ToggleDetails);

    // In the close button's place while a run is busy.
    cmdCancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel_->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel_->setGeometry(424, 16, 75, 25);
    cmdCancel_->setAutoDefault(false);
    cmdCancel_->hide();
    connect(cmdCancel_, &QPushButton::clicked, this, &TProgressDlg::CancelRun);

    txtDetails_ = new QPlainTextEdit(this);
    txtDetails_->setObjectName(QStringLiteral("txtDetails"));
    txtDetails_->setGeometry(16, 88, 481, 113);
    txtDetails_->setReadOnly(true);
    txtDetails_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtDetails_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    setDetailsShown(false);
}

TProgressDlg::~TProgressDlg()
{
    // The run must not outlive the dialog it reports to.
    if (worker_.joinable()) {
        if (cancel_) cancel_->request();
        worker_.join();
    }
}

void TProgressDlg::prepareAnimation()
{
    QString folder = animationFolder();
    if (folder.isEmpty()) folder = QMApp().ExePath;
    const QString path = QDir(folder).filePath(QStringLiteral("wait.avi"));
    delete movie_;
    movie_ = nullptr;
    if (QFileInfo::exists(path)) {
        auto* movie = new QMovie(path, QByteArray(), this);
        if (movie->isValid()) {
            movie->setScaledSize(QSize(32, 32));
            anWait_->setMovie(movie);
            movie_ = movie;
        } else {
            delete movie;
        }
    }
    // Without a playable animation the control is moved out of sight.
    if (!movie_) anWait_->move(16, 1000);
    else anWait_->move(16, 16);
}

void TProgressDlg::PrepareGeneration(const QString& serverName, const QString& databaseName,
                                     const std::array<int, 7>& objectCounts, TGenerationJob job)
{
    setWindowTitle(QStringLiteral("Scripting objects from %1.%2...").arg(serverName, databaseName));
    lblDescription_->setText(QStringLiteral("Preparing script generation..."));
    Mode = ModeGeneration;
    Succeeded = false;
    ResultFileName.clear();
    counts_ = objectCounts;
    generation_ = std::move(job);
    setDetailsShown(false);
    prepareAnimation();
}

void TProgressDlg::PrepareVerification(const QString& fileName, TVerificationJob job)
{
    setWindowTitle(QStringLiteral("Verifying script %1...").arg(QFileInfo(fileName).fileName()));
    lblDescription_->setText(QStringLiteral("Preparing script verification..."));
    Mode = ModeVerification;
    Succeeded = false;
    ResultFileName.clear();
    verification_ = std::move(job);
    setDetailsShown(false);
    prepareAnimation();
}

bool TProgressDlg::RunGenerationJob(const QString& serverName, const QString& databaseName,
                                    const std::array<int, 7>& objectCounts, TGenerationJob job,
                                    QString& resultFileName, QWidget* parent)
{
    TProgressDlg dlg(parent);
    dlg.PrepareGeneration(serverName, databaseName, objectCounts, std::move(job));
    dlg.exec();
    resultFileName = dlg.Succeeded ? dlg.ResultFileName : QString();
    return dlg.Succeeded;
}

void TProgressDlg::RunVerificationJob(const QString& fileName, TVerificationJob job, QWidget* parent)
{
    TProgressDlg dlg(parent);
    dlg.PrepareVerification(fileName, std::move(job));
    dlg.exec();
}

void TProgressDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // One run per showing, however often the dialog is activated while shown. The run starts
    // from the event loop so that the dialog is drawn first.
    if (!started_) {
        started_ = true;
        QTimer::singleShot(0, this, &TProgressDlg::startRun);
    }
}

void TProgressDlg::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    if (!Busy && !isVisible() && event->spontaneous() == false) started_ = false;
}

void TProgressDlg::startRun()
{
    QCoreApplication::processEvents();
    if (Mode == ModeGeneration) runGeneration();
    else runVerification();
}

void TProgressDlg::beginBusy()
{
    Busy = true;
    Cancelled = false;
    closeWhenDone_ = false;
    cancel_ = std::make_unique<RunCancel>();
    cmdClose_->hide();
    cmdCancel_->setEnabled(true);
    cmdCancel_->show();
    HourglassOn();
    if (movie_) {
        anWait_->show();
        anWait_->raise();
        movie_->start();
    }
}

void TProgressDlg::endBusy()
{
    if (worker_.joinable()) worker_.join();
    if (movie_) movie_->stop();
    anWait_->hide();
    HourglassOff();
    cmdCancel_->hide();
    cmdClose_->show();
    Busy = false;
    delete closeQuestion_.data();  // the question is moot once the run has ended
    if (closeWhenDone_) QTimer::singleShot(0, this, [this] { QDialog::reject(); });
}

void TProgressDlg::setProgress(int percent)
{
    // Never back: the bar only moves forward during a run.
    if (percent > pBar_->value()) pBar_->setValue(percent);
}

void TProgressDlg::CancelRun()
{
    if (!Busy || !cancel_) return;
    cmdCancel_->setEnabled(false);
    lblDescription_->setText(QStringLiteral("Cancelling..."));
    cancel_->request();
}

void TProgressDlg::runInBackground(std::function<void()> body, std::function<void(std::exception_ptr)> done)
{
    RunCancel* cancel = cancel_.get();
    worker_ = std::thread([this, cancel, body = std::move(body), done = std::move(done)] {
        t_runCancel = cancel;
        std::exception_ptr error;
        try {
            body();
        } catch (...) {
            error = std::current_exception();
        }
        t_runCancel = nullptr;
        if (!error && cancel->requested()) error = std::make_exception_ptr(ERunCancelled());
        QMetaObject::invokeMethod(this, [done, error] { done(error); }, Qt::QueuedConnection);
    });
}

void TProgressDlg::runGeneration()
{
    beginBusy();
    lblDescription_->setText(QStringLiteral("Generating script. Please wait..."));
    const TPercentSink percent = [this](int value) {
        QMetaObject::invokeMethod(this, [this, value] { setProgress(value); }, Qt::QueuedConnection);
    };
    const TMessageSink message = [this](const QString& text) {
        QMetaObject::invokeMethod(this, [this, text] {
            txtDetails_->appendPlainText(text);  // the details keep every message of the run
            if (cancel_ && cancel_->requested()) return;  // "Cancelling..." stays
            lblDescription_->setText(text);
        }, Qt::QueuedConnection);
    };
    auto path = std::make_shared<QString>();
    TGenerationJob job = generation_;
    runInBackground(
        [job, percent, message, path] {
            if (!job) throw EQMException(QStringLiteral("Nothing to generate."), EQMException::Warning);
            *path = job(percent, message);
        },
        [this, path](std::exception_ptr error) { finishGeneration(*path, error); });
}

void TProgressDlg::finishGeneration(const QString& path, std::exception_ptr error)
{
    if (!error) {
        ResultFileName = path;
        Succeeded = true;
        setProgress(100);
        setDescription(QStringLiteral("Script generation succeeded."));
        if (!txtDetails_->document()->isEmpty()) txtDetails_->appendPlainText(QString());
        for (int k = 0; k < 7; ++k) txtDetails_->appendPlainText(QString::fromLatin1(kSummary[k]).arg(counts_[k]));
    } else if (wasCancelled(error)) {
        ResultFileName.clear();
        Succeeded = false;
        Cancelled = true;
        setDescription(QStringLiteral("Cancelled."));
        txtDetails_->appendPlainText(QStringLiteral("Cancelled."));
    } else {
        // The reason where the user looks first; the bar stays where the run got to.
        ResultFileName.clear();
        Succeeded = false;
        const QString reason = errorMessage(error);
        setDescription(QStringLiteral("Script generation failed: ") + reason);
        imgError_->show();
        txtDetails_->appendPlainText(reason);
    }
    cmdClose_->setEnabled(true);
    cmdDetails_->setEnabled(true);
    endBusy();
    cmdClose_->setFocus();
}

void TProgressDlg::runVerification()
{
    beginBusy();
    lblDescription_->setText(QStringLiteral("Verifying script. Please wait..."));
    auto out = std::make_shared<Output>(*this);
    TVerificationJob job = verification_;
    runInBackground(
        [job, out] {
            if (job) job(*out);
        },
        [this, out](std::exception_ptr error) { finishVerification(error); });
}

void TProgressDlg::finishVerification(std::exception_ptr error)
{
    if (!error) {
        Succeeded = true;
    } else if (wasCancelled(error)) {
        Cancelled = true;
        Succeeded = false;
        setDescription(QStringLiteral("Cancelled."));
        txtDetails_->appendPlainText(QStringLiteral("Cancelled."));
    } else {
        // The report producer turns its failures into report lines; anything that still gets
        // here is shown the same way instead of being lost.
        txtDetails_->appendPlainText(QStringLiteral("Error: ") + errorMessage(error));
        setDescription(QStringLiteral("Script verification failed: ") + errorMessage(error));
        imgError_->show();
        Succeeded = false;
    }
    cmdClose_->setEnabled(true);
    cmdDetails_->setEnabled(true);
    txtDetails_->moveCursor(QTextCursor::Start);
    txtDetails_->ensureCursorVisible();
    endBusy();
    cmdClose_->setFocus();
}

void TProgressDlg::ToggleDetails() { setDetailsShown(!detailsShown_); }

void TProgressDlg::setDetailsShown(bool shown)
{
    detailsShown_ = shown;
    cmdDetails_->setText(shown ? QStringLiteral("&Details <<") : QStringLiteral("&Details >>"));
    cmdDetails_->setProperty("tag", shown ? 1 : 0);
    txtDetails_->setVisible(shown);
    // The width the user gave the dialog, or the one it opens at.
    const int width = testAttribute(Qt::WA_Resized) ? std::max(this->width(), kClientWidth) : kClientWidth;
    if (!testAttribute(Qt::WA_Resized)) resize(width, height());
    const int collapsed = layoutControls();
    const int extra = (kExpandedHeight - kCollapsedHeight);
    setMinimumSize(kClientWidth, shown ? collapsed + 60 : collapsed);
    setMaximumHeight(shown ? QWIDGETSIZE_MAX : collapsed);
    resize(width, shown ? collapsed + extra : collapsed);
    layoutControls();
}

int TProgressDlg::layoutControls()
{
    // The description wraps in the room left of the buttons and may take more lines than two;
    // the bar, the buttons and the details follow the dialog's size.
    const int w = std::max(width(), kClientWidth);
    const int textWidth = w - 56 - 104;
    const int textHeight = std::max(33, lblDescription_->heightForWidth(textWidth));
    lblDescription_->setGeometry(56, 16, textWidth, textHeight);
    const int barTop = 16 + textHeight + 7;
    pBar_->setGeometry(56, barTop, textWidth, 16);
    cmdClose_->setGeometry(w - 89, 16, 75, 25);
    cmdCancel_->setGeometry(w - 89, 16, 75, 25);
    cmdDetails_->setGeometry(w - 89, 48, 75, 25);
    const int detailsTop = barTop + 32;
    txtDetails_->setGeometry(16, detailsTop, w - 32, std::max(40, height() - detailsTop - 11));
    return barTop + 16 + 11;
}

void TProgressDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    layoutControls();
}

void TProgressDlg::setDescription(const QString& text)
{
    lblDescription_->setText(text);
    // A description of more lines than the room has makes the dialog taller.
    const int collapsed = layoutControls();
    if (!detailsShown_) {
        setMinimumHeight(collapsed);
        setMaximumHeight(collapsed);
        resize(width(), collapsed);
    } else if (height() < collapsed + 60) {
        resize(width(), collapsed + 60);
    }
}

void TProgressDlg::reject()
{
    if (Busy) return;
    QDialog::reject();
}

void TProgressDlg::closeEvent(QCloseEvent* event)
{
    if (Busy) {
        // Asks without blocking the run's reports; Yes cancels the run, and the dialog closes
        // once it has ended.
        event->ignore();
        if (closeQuestion_ || closeWhenDone_) return;
        auto* box = new QMessageBox(QMessageBox::Question, windowTitle(),
                                    QStringLiteral("The run is not finished. Cancel it and close the window?"),
                                    QMessageBox::Yes | QMessageBox::No, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setDefaultButton(QMessageBox::No);
        connect(box, &QMessageBox::finished, this, [this](int answer) {
            if (answer != QMessageBox::Yes || !Busy) return;
            closeWhenDone_ = true;
            CancelRun();
        });
        closeQuestion_ = box;
        box->open();
        return;
    }
    QDialog::closeEvent(event);
}

void TProgressDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape and F1 act on key release, as in the program's other dialogs.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_F1) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TProgressDlg::keyReleaseEvent(QKeyEvent* event)
{
    if (!Busy && !event->isAutoRepeat()) {
        if (event->key() == Qt::Key_Escape) {
            reject();
            return;
        }
        if (event->key() == Qt::Key_F1) {
            RequestHelp(kHelpContext, this);
            return;
        }
    }
    QDialog::keyReleaseEvent(event);
}

}  // namespace tavil
