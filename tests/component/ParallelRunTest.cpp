// Generation with several jobs, over the TDS test server and over snapshot files: the script,
// messages and error of a one-connection run, and a Cancel that stops the workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "samples/bookshop/SampleBuilder.h"
#include "sqldmo/Backend.h"
#include "sqldmo/snapshot/Snapshot.h"
#include "tests/component/KorvaLoader.h"
#include "tests/tdsserver/Fixtures.h"
#include "tests/tdsserver/TestServer.h"

namespace {

namespace fs = std::filesystem;
using namespace korva;
using korvatest::lastError;
using korvatest::Scripter;
using korvatest::u16;

// Any `]` in the name is doubled and the result is wrapped in brackets; for example "a]b" becomes
// "[a]]b]".
std::string bracket(const std::string& name) {
    std::string out = "[";
    for (char c : name) out += c == ']' ? std::string("]]") : std::string(1, c);
    return out + "]";
}

// Where the rows come from: a server name the component connects to and the tables of its
// database, in catalogue order.
struct Source {
    std::string what;
    std::string serverName;
    std::string password;
    std::string database;
    std::vector<std::pair<std::string, std::string>> tables;  // owner, name
    tdstest::TestServer* server = nullptr;

    // Makes the "[owner].[name]" text used for dependency entries, for the FROM matches of the
    // faults, and for the expected messages.
    std::string entry(std::size_t i) const { return bracket(tables[i].first) + "." + bracket(tables[i].second); }
};

Source sourceOf(std::string what, std::string serverName, std::string password, const sqldmo::model::Database& db) {
    // `server` is left out of the initializer, so it stays nullptr; only the TDS sources set it
    // afterwards.
    Source s{std::move(what), std::move(serverName), std::move(password), db.name, {}};
    for (const auto& t : db.tables) s.tables.emplace_back(t.owner, t.name);
    return s;
}

// A sample written to a snapshot file of a folder removed at exit.
std::string sampleSnapshot(const std::string& name, const sqldmo::model::Server& server,
                           const std::map<std::string, std::vector<std::vector<sqldmo::Value>>>& rows) {
    // The folder is made once per process and named after the process id, so test processes
    // running side by side do not share files.
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("korva-parallel-" + std::to_string(::getpid()));
        fs::create_directories(d);
        // atexit takes a plain function pointer, so the lambda cannot capture `dir` and builds the
        // same path again from the process id.
        std::atexit([] { fs::remove_all(fs::temp_directory_path() / ("korva-parallel-" + std::to_string(::getpid()))); });
        return d;
    }();
    const std::string path = (dir / (name + ".snapshot")).string();
    const sqldmo::model::Database& last = *server.databases.back();
    sqldmo::snapshot::writeSnapshot(path, server, [&](const sqldmo::model::Database& db, const sqldmo::model::Table& t,
                                                      sqldmo::snapshot::RowWriter& out) {
        // Rows are written only for the last database of the server; every table of the other
        // databases gets none.
        if (db.name != last.name) return;
        if (auto it = rows.find(t.name); it != rows.end())
            for (const auto& row : it->second) out.add(row);
    });
    return path;
}

std::unique_ptr<tdstest::TestServer> serve(std::shared_ptr<const tdstest::DataSource> data) {
    tdstest::ServerOptions o;
    o.data = std::move(data);
    auto server = std::make_unique<tdstest::TestServer>(o);
    server->start();
    return server;
}

// The bookshop and the harbour from their snapshots; the bookshop (served from its snapshot) and
// the modern fixture over TDS.
const std::vector<Source>& sources() {
    // The servers are static so that they keep running for every test that uses the Source entries
    // pointing at them.
    static std::unique_ptr<tdstest::TestServer> bookshopServer, modernServer;
    // The order of the entries matters: later tests take index 2, the bookshop over TDS, because
    // they need a server that can inject faults.
    static const std::vector<Source> all = [] {
        std::vector<Source> s;
        const sqldmo::model::Server bookshop = sample::bookshopServer();
        const std::string bookshopFile =
            sampleSnapshot("bookshop", bookshop, sample::bookshopRows(*bookshop.databases.back()));
        s.push_back(sourceOf("bookshop snapshot", "file:" + bookshopFile, "", *bookshop.databases.back()));
        const sqldmo::model::Server harbour = sample::harbourServer();
        const std::string harbourFile = sampleSnapshot("harbour", harbour, sample::harbourRows(*harbour.databases.back()));
        s.push_back(sourceOf("harbour snapshot", "file:" + harbourFile, "", *harbour.databases.back()));

        sqldmo::LoginOptions asSa;
        asSa.login = "sa";
        // The bookshop TDS server reads through a backend opened on the same snapshot file as
        // "sa", so the same data is reached both ways.
        bookshopServer = serve(std::make_shared<tdstest::BackendData>(sqldmo::openServerBackend("file:" + bookshopFile, asSa)));
        s.push_back(sourceOf("bookshop over TDS", bookshopServer->address(), "secret", *bookshop.databases.back()));
        s.back().server = bookshopServer.get();
        auto modern = tdstest::modernFixture();
        modernServer = serve(modern);
        const auto& modernDb = *modern->server().databases.back();
        s.push_back(sourceOf("modern fixture over TDS", modernServer->address(), "secret", modernDb));
        s.back().server = modernServer.get();
        return s;
    }();
    return all;
}

class Text final : public IScriptSink {
public:
    // Appends the UTF-8 bytes as they arrive, so `text` holds the whole script once the generation
    // returns.
    HResult Write(const char* utf8, std::size_t size) override {
        text.append(utf8, size);
        return status::Ok;
    }
    std::string text;
};

struct Outcome {
    HResult hr = status::Ok;
    std::string script;
    std::int32_t errorNumber = 0;
    std::string error;
    std::vector<std::string> messages;
    std::vector<std::int32_t> percents;
};

// A data-only run of every table with `jobs` jobs; `during` runs beside it on another thread.
Outcome run(const Source& source, int jobs, const std::function<void(Scripter&)>& during = {}) {
    Scripter s;
    korvatest::RecordingSink events;
    korvatest::Advised advised{s, &events};
    s.settings()->put_LoginTimeout(10);
    s.settings()->put_QueryTimeout(0);
    s.connection()->put_ServerName(u16(source.serverName));
    s.connection()->put_WindowsAuthentication(False);
    s.connection()->put_Username(u"sa");
    s.connection()->put_Password(u16(source.password));
    s.connection()->put_DatabaseName(korvatest::u16(source.database));
    Outcome o;
    if (s->EstablishConnection() != status::Ok) {
        ADD_FAILURE() << source.what << ": " << korvatest::narrow(lastError().Description);
        return o;
    }
    // Only data is scripted. Dates are left out so that the headers of separate runs match and
    // their scripts can be compared byte for byte.
    s.tableOptions()->put_ScriptSchema(False);
    s.tableOptions()->put_ScriptData(True);
    s.formatOptions()->put_IncludeHeaders(True);
    s.advancedOptions()->put_OmitScriptDates(True);
    s.advancedOptions()->put_Jobs(jobs);
    // Each table is added for scripting, and its bracketed name is also added to the dependency
    // list.
    for (std::size_t i = 0; i < source.tables.size(); ++i) {
        s->AddTable(u16(source.tables[i].first), korvatest::u16(source.tables[i].second));
        s.dependencies()->Add(u16(source.entry(i)));
    }
    Text sink;
    std::thread beside;
    // The lambda holds `s` by reference, so the thread is joined before `s` goes out of scope.
    if (during) beside = std::thread([&] { during(s); });
    o.hr = s->GenerateScriptTo(&sink);
    if (beside.joinable()) beside.join();
    // The error information is read right after the failed call, on this thread, before anything
    // else can replace it.
    if (failed(o.hr)) {
        const ErrorInfo e = lastError();
        o.errorNumber = e.Number;
        o.error = korvatest::utf8(e.Source) + ": " + korvatest::utf8(e.Description);
    }
    o.script = std::move(sink.text);
    o.messages = events.messages();
    o.percents = events.percents();
    return o;
}

TEST(KorvaJobs, TheScriptAndMessagesOfOneConnection) {
    for (const Source& source : sources()) {
        SCOPED_TRACE(source.what);
        // At least three tables are needed so that several jobs have tables to share out.
        ASSERT_GE(source.tables.size(), 3u);
        const Outcome one = run(source, 1);
        ASSERT_EQ(one.hr, status::Ok) << one.error;
        ASSERT_NE(one.script.find("INSERT INTO "), std::string::npos);
        for (int jobs : {2, 4, 8}) {
            SCOPED_TRACE("jobs " + std::to_string(jobs));
            const Outcome several = run(source, jobs);
            ASSERT_EQ(several.hr, status::Ok) << several.error;
            // For 2, 4 and 8 jobs the script and the messages must equal those of the one-job run
            // exactly; the progress percentages must never go down and must end at 100.
            EXPECT_EQ(several.script, one.script);
            EXPECT_EQ(several.messages, one.messages);
            EXPECT_TRUE(std::is_sorted(several.percents.begin(), several.percents.end()));
            EXPECT_EQ(several.percents.back(), 100);
        }
    }
}

// One table in the middle fails late (a slow answer, then a dropped connection), the next one at
// once (a server error): every run fails with the first one's error.
TEST(KorvaJobs, TheFirstFailingTableInOrderGivesTheError) {
    const Source& source = sources()[2];
    ASSERT_TRUE(source.server);
    // For example, with 5 tables `middle` is index 2: its SELECT answers after 300 ms and the
    // connection drops before any row, while index 3 gets a server error at once.
    const std::size_t middle = source.tables.size() / 2;
    tdstest::Faults f;
    f.slowMatch = "FROM " + source.entry(middle);
    f.slowDelay = std::chrono::milliseconds(300);
    f.dropTable = source.tables[middle].second;
    f.dropAfterRows = 0;
    f.errorMatch = "FROM " + source.entry(middle + 1);
    source.server->setFaults(f);
    const Outcome one = run(source, 1);
    ASSERT_TRUE(failed(one.hr));
    ASSERT_FALSE(one.messages.empty());
    // The last message names the middle table, so no table after it is reported even when a worker
    // read it first.
    EXPECT_EQ(one.messages.back(), "Scripting " + source.entry(middle) + " data...");
    EXPECT_NE(one.error.find("was broken"), std::string::npos) << one.error;
    EXPECT_NE(one.error.find("Table " + source.entry(middle) + ": "), std::string::npos) << one.error;
    for (int jobs : {2, 4, 8}) {
        const Outcome several = run(source, jobs);
        EXPECT_EQ(several.hr, one.hr) << jobs;
        // With several jobs, table middle+1 can fail first in time, yet the reported error must
        // still be the middle table's, as in the one-job run.
        EXPECT_EQ(several.error, one.error) << jobs;
        EXPECT_EQ(several.messages, one.messages) << jobs;
    }
    source.server->setFaults({});
}

// A table whose answer would take longer than the test may last: Cancel from another thread
// stops the run, its workers and their connections.
TEST(KorvaJobs, CancelStopsEveryWorker) {
    const Source& source = sources()[2];
    ASSERT_TRUE(source.server);
    tdstest::Faults f;
    f.slowMatch = "FROM " + source.entry(1);
    // A delay of 900 s is far longer than the test may last, so the run can only end through
    // Cancel.
    f.slowDelay = std::chrono::seconds(900);
    source.server->setFaults(f);
    source.server->clearObserved();
    const Outcome o = run(source, 4, [&](Scripter& s) {
        // Polls every 10 ms, for at most 3000 rounds (30 s), until the slow SELECT shows up among
        // the batches the server has seen; Cancel is sent after that either way.
        for (int wait = 0; wait < 3000; ++wait) {
            const auto batches = source.server->observed().batches;
            if (std::any_of(batches.begin(), batches.end(),
                            [&](const std::string& b) { return b.find(f.slowMatch) != std::string::npos; }))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(s->Cancel(), status::Ok);
    });
    source.server->setFaults({});
    // The run ends with the Cancelled status and error number, and not with a timeout or
    // connection error.
    EXPECT_EQ(o.hr, statusOfNumber(errors::Cancelled)) << o.error;
    EXPECT_EQ(o.errorNumber, errors::Cancelled);
}

}  // namespace
