// The runs against a live server (the TDS test server on 127.0.0.1): the preferences' timeouts
// and packet size and the command file's login reach every connection the runs open.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "app/runs/TGeneration.h"
#include "app/runs/TVerification.h"
#include "app/shell/core/TVELKOptions.h"
#include "app/support/EQMException.h"
#include "app/support/QMApplication.h"
#include "tests/runs/RunFixture.h"
#include "tests/tdsserver/TestServer.h"

namespace {

using tavil::TCmdFile;

cattest::TempConfig gConfig;

class LiveRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        cattest::ServerSpec spec;
        spec.tables = {{"Customers"}, {"Orders", {"Customers"}}};
        auto data = std::make_shared<tdstest::FixtureData>(cattest::buildServer(spec));
        data->setRows("Shop", "dbo", "Orders", {{sqldmo::Value::ofInteger(sqldmo::SqlType::Int, 70)}});
        tdstest::ServerOptions o;
        o.data = data;
        o.lifetime = std::chrono::seconds(240);
        server_ = std::make_unique<tdstest::TestServer>(o);
        server_->start();
        saved_ = tavil::VELKOptions();
        tavil::VELKOptions().BlockingTimeout = 30;
        tavil::VELKOptions().NetPacketSize = 8192;
        tavil::VELKOptions().LoginTimeout = 5;
    }
    void TearDown() override { tavil::VELKOptions() = saved_; }

    std::unique_ptr<TCmdFile> file(const char* password) const
    {
        auto c = runtest::commandFile(QString::fromStdString(server_->address()), "Shop",
                                      {{TCmdFile::KindTables, "dbo.Orders"}});
        c->Connection.WindowsAuthentication = false;
        c->Connection.Username = "sa";
        c->Connection.Password = QString::fromUtf8(password);
        c->TableOptions.ScriptSchema = true;
        c->TableOptions.ScriptData = true;
        c->FormatOptions.GenerateCreateCommand = true;
        c->FormatOptions.ScriptDependantObjects = true;
        return c;
    }
    void expectEveryConnectionConfigured(const char* what) const
    {
        const tdstest::Observed seen = server_->observed();
        ASSERT_FALSE(seen.logins.empty()) << what;
        for (const auto& login : seen.logins) {
            EXPECT_EQ(login.userName, "sa") << what;
            EXPECT_EQ(login.password, "secret") << what;
            EXPECT_EQ(login.packetSize, 8192u) << what;
        }
        ASSERT_FALSE(seen.lockTimeouts.empty()) << what;
        for (const auto ms : seen.lockTimeouts) EXPECT_EQ(ms, 30000) << what;
    }

    std::unique_ptr<tdstest::TestServer> server_;
    tavil::TVELKOptions saved_;
};

TEST_F(LiveRuns, VerificationConnectsWithThePreferencesAndTheLogin)
{
    runtest::RecordingSink out;
    const auto result = tavil::Verify(*file("secret"), out);
    EXPECT_EQ(result.ErrorCount, 0) << out.lines.join('\n').toStdString();
    expectEveryConnectionConfigured("verification");
    EXPECT_EQ(QString::fromStdString(server_->observed().logins.front().appName), tavil::QMApp().FullName);
}

TEST_F(LiveRuns, GenerationConnectsWithThePreferencesAndTheLogin)
{
    QFile script(tavil::Generate(*file("secret")));
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QByteArray text = script.readAll();
    EXPECT_TRUE(text.contains("CREATE TABLE [dbo].[Orders]")) << text.constData();
    EXPECT_TRUE(text.contains("70")) << text.constData();
    expectEveryConnectionConfigured("generation");
}

TEST_F(LiveRuns, AWrongPasswordEndsBothRunsWithTheServersWords)
{
    runtest::RecordingSink out;
    const auto result = tavil::Verify(*file("guess"), out);
    EXPECT_TRUE(result.Aborted);
    EXPECT_EQ(out.lines.value(1), "Error: Unable to open '" + QString::fromStdString(server_->address()) + "' SQL Server.");
    EXPECT_TRUE(result.AbortDetails.contains("Login failed")) << result.AbortDetails.toStdString();
    try {
        tavil::Generate(*file("guess"));
        FAIL() << "generated with a wrong password";
    } catch (const tavil::EQMException& e) {
        EXPECT_TRUE(e.Message.contains("Login failed")) << e.Message.toStdString();
    }
}

// Cancel from another thread while the run logs in to a server that never answers, and while it
// waits for rows the server holds back: the run ends as cancelled long before the server would
// have answered, its result file is the earlier one, and nothing else is left in the run folder.
TEST_F(LiveRuns, CancelStopsTheRunWhileItLogsInAndWhileItReadsRows)
{
    tavil::VELKOptions().LoginTimeout = 0;  // no limit: only Cancel ends the wait
    struct Case {
        const char* what;
        std::function<void(tdstest::Faults&)> fault;
        std::function<bool(const tdstest::Observed&, const tdstest::Observed&)> waiting;  // (before, now)
    };
    const Case cases[] = {
        {"during the login", [](tdstest::Faults& f) { f.noAnswer = true; },
         [](const tdstest::Observed& before, const tdstest::Observed& now) { return now.connections > before.connections; }},
        {"during the rows",
         [](tdstest::Faults& f) {
             f.slowMatch = "FROM [dbo].[Orders]";
             f.slowDelay = std::chrono::seconds(200);
         },
         [](const tdstest::Observed& before, const tdstest::Observed& now) {
             for (std::size_t i = before.batches.size(); i < now.batches.size(); ++i)
                 if (now.batches[i].find("FROM [dbo].[Orders]") != std::string::npos) return true;
             return false;
         }},
    };
    const QString resultPath = tavil::ResultFilePath();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        {
            QFile old(resultPath);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
            old.write("-- an earlier result\r\n");
        }
        tdstest::Faults faults;
        k.fault(faults);
        server_->setFaults(faults);
        const tdstest::Observed before = server_->observed();
        const auto command = file("secret");
        tavil::RunCancel cancel;
        std::future<QString> run = std::async(std::launch::async, [&] {
            try {
                tavil::Generate(*command, {}, {}, &cancel);
                return QStringLiteral("finished");
            } catch (const tavil::ERunCancelled& e) {
                return QStringLiteral("cancelled: ") + e.Message;
            } catch (const std::exception& e) {
                return QStringLiteral("failed: ") + QString::fromUtf8(e.what());
            }
        });
        bool waiting = false;
        for (int i = 0; i < 300 && !waiting; ++i) {
            waiting = k.waiting(before, server_->observed());
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(waiting);
        cancel.request();
        ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "Cancel did not stop the run";
        EXPECT_EQ(run.get(), QStringLiteral("cancelled: Cancelled."));
        QFile result(resultPath);
        ASSERT_TRUE(result.open(QIODevice::ReadOnly));
        EXPECT_EQ(result.readAll(), QByteArray("-- an earlier result\r\n"));
        EXPECT_EQ(QDir(tavil::RunFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("ScriptResult.tmp")});
        server_->setFaults({});
    }

    // A verification that logs in to a server that never answers ends at Cancel with its report.
    tdstest::Faults silent;
    silent.noAnswer = true;
    server_->setFaults(silent);
    const tdstest::Observed before = server_->observed();
    const auto command = file("secret");
    tavil::RunCancel cancel;
    runtest::RecordingSink out;
    std::future<tavil::TVerificationResult> run =
        std::async(std::launch::async, [&] { return tavil::Verify(*command, out, &cancel); });
    for (int i = 0; i < 300 && server_->observed().connections <= before.connections; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    cancel.request();
    ASSERT_EQ(run.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "Cancel did not stop the verification";
    EXPECT_TRUE(run.get().Aborted);
    EXPECT_EQ(out.lines.value(0), "Verifying Server connection... ");
    server_->setFaults({});
}

}  // namespace
