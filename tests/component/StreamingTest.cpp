// The streamed generation (GenerateScriptTo): the same script as GenerateScript, in pieces of
// bounded size, with progress inside a table's rows, and stopped by a sink that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/component/KorvaLoader.h"
#include "tests/component/SnapshotFixture.h"

namespace {

using namespace korva;
using korvatest::column;
using korvatest::lastError;
using korvatest::Scripter;
using sqldmo::SqlType;
using sqldmo::Value;

// Two tables whose rows make a script of several megabytes: it leaves in several pieces.
const korvatest::SnapshotFixture& bulk() {
    static korvatest::SnapshotFixture fixture([] {
        std::vector<korvatest::FixtureTable> tables = {{"Wide", {column("id", "int"), column("text", "varchar", 200)}, {}},
                                                       {"Small", {column("a", "int")}, {}}};
        for (int i = 0; i < 30000; ++i)
            tables[0].rows.push_back({Value::ofInteger(SqlType::Int, i), Value::ofText(SqlType::VarChar, std::string(100, 'a' + i % 26))});
        for (int i = 0; i < 3; ++i) tables[1].rows.push_back({Value::ofInteger(SqlType::Int, i)});
        return tables;
    }());
    return fixture;
}

class Pieces final : public IScriptSink {
public:
    HResult Write(const char* utf8, std::size_t size) override {
        sizes.push_back(size);
        text.append(utf8, size);
        if (failAfter > 0 && sizes.size() >= failAfter) return status::Fail;
        return status::Ok;
    }
    std::string text;
    std::vector<std::size_t> sizes;
    std::size_t failAfter = 0;
};

struct BulkRun {
    Scripter s;
    korvatest::RecordingSink events;
    korvatest::Advised advised{s, &events};

    BulkRun() {
        s.connection()->put_ServerName(bulk().serverName16());
        s.connection()->put_WindowsAuthentication(False);
        s.connection()->put_Username(u"sa");
        s.connection()->put_DatabaseName(u"Shop");
        EXPECT_EQ(s->EstablishConnection(), status::Ok) << korvatest::narrow(lastError().Description);
        for (const char16_t* t : {u"Wide", u"Small"}) {
            s->AddTable(u"dbo", t);
            s.dependencies()->Add(u"[dbo].[" + std::u16string(t) + u"]");
        }
        s.tableOptions()->put_ScriptData(True);
    }
};

TEST(KorvaStreaming, TheSameScriptInBoundedPiecesWithProgressInsideTheRows) {
    BulkRun whole;
    std::u16string script;
    ASSERT_EQ(whole.s->GenerateScript(&script), status::Ok) << korvatest::narrow(lastError().Description);

    BulkRun streamed;
    Pieces pieces;
    ASSERT_EQ(streamed.s->GenerateScriptTo(&pieces), status::Ok) << korvatest::narrow(lastError().Description);
    EXPECT_EQ(pieces.text, korvatest::utf8(script));
    ASSERT_GT(pieces.sizes.size(), 2u) << "a script of " << pieces.text.size() << " bytes leaves in pieces";
    // A piece is the window's threshold and at most the rows written since: never the script.
    EXPECT_LT(*std::max_element(pieces.sizes.begin(), pieces.sizes.end()), std::size_t(2) << 20);

    // The data phase: values between the tables' ends while the first table's rows are read,
    // never going back, and 100 at the end.
    const std::vector<std::int32_t> p = streamed.events.percents();
    ASSERT_FALSE(p.empty());
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
    EXPECT_EQ(p.back(), 100);
    std::int32_t schemaEnd = 0;  // the last value before the first table's data
    for (const auto& e : streamed.events.events) {
        if (e.id == 2 && e.message == "Scripting [dbo].[Wide] data...") break;
        if (e.id == 1) schemaEnd = e.percent;
    }
    const std::int32_t firstTableEnd = schemaEnd + (100 - schemaEnd) / 2;
    const auto inside = std::count_if(p.begin(), p.end(), [&](std::int32_t v) { return v > schemaEnd && v < firstTableEnd; });
    EXPECT_GE(inside, 10) << "progress moves with the rows of the first table: " << testing::PrintToString(p);
    EXPECT_EQ(streamed.events.percents(), whole.events.percents()) << "both members report the same progress";
}

TEST(KorvaStreaming, ASinkThatFailsStopsTheGeneration) {
    BulkRun run;
    Pieces pieces;
    pieces.failAfter = 1;
    EXPECT_EQ(run.s->GenerateScriptTo(&pieces), statusOfNumber(errors::SinkFailed));
    const ErrorInfo e = lastError();
    EXPECT_EQ(e.Number, errors::SinkFailed);
    EXPECT_EQ(pieces.sizes.size(), 1u) << "nothing more is written after the sink refused a piece";
    EXPECT_NE(run.events.percents().back(), 100);

    EXPECT_EQ(run.s->GenerateScriptTo(nullptr), status::Pointer);
}

// Records the parts: where each begins in the text, and its "folder/name".
class Parts final : public IScriptPartSink {
public:
    HResult Write(const char* utf8, std::size_t size) override {
        text.append(utf8, size);
        return status::Ok;
    }
    HResult BeginPart(const char* folder, const char* name) override {
        marks.push_back({text.size(), std::string(folder) + "/" + name});
        return failBegin ? status::Fail : status::Ok;
    }
    std::string partText(const std::string& part) const {
        for (std::size_t i = 0; i < marks.size(); ++i)
            if (marks[i].second == part)
                return text.substr(marks[i].first, (i + 1 < marks.size() ? marks[i + 1].first : text.size()) - marks[i].first);
        return "(no part " + part + ")";
    }
    std::string text;
    std::vector<std::pair<std::size_t, std::string>> marks;
    bool failBegin = false;
};

TEST(KorvaStreaming, PartsMarkEachObjectOfTheSameScript) {
    // With the tables' schema, and headers without dates so that two runs give the same bytes.
    auto withSchema = [](BulkRun& run) {
        run.s.tableOptions()->put_ScriptSchema(True);
        run.s.formatOptions()->put_GenerateCreateCommand(True);
        run.s.formatOptions()->put_IncludeHeaders(True);
        run.s.advancedOptions()->put_OmitScriptDates(True);
    };
    BulkRun streamed;
    withSchema(streamed);
    Pieces pieces;
    ASSERT_EQ(streamed.s->GenerateScriptTo(&pieces), status::Ok) << korvatest::narrow(lastError().Description);

    BulkRun split;
    withSchema(split);
    Parts parts;
    ASSERT_EQ(split.s->GenerateScriptParts(&parts), status::Ok) << korvatest::narrow(lastError().Description);
    EXPECT_EQ(parts.text, pieces.text);
    ASSERT_FALSE(parts.marks.empty());
    EXPECT_EQ(parts.marks.front().first, 0u);
    std::vector<std::string> names;
    for (const auto& m : parts.marks) names.push_back(m.second);
    for (const char* expected : {"Tables/dbo.Wide", "Data/dbo.Wide", "Data/dbo.Small"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected << " in " << testing::PrintToString(names);
    // Each table's rows are in its own part, whole.
    const std::string wide = parts.partText("Data/dbo.Wide");
    EXPECT_NE(wide.find("INSERT INTO [dbo].[Wide]"), std::string::npos) << wide.substr(0, 200);
    EXPECT_NE(wide.find("'" + std::string(100, 'a' + 29999 % 26) + "'"), std::string::npos) << "the last row";
    EXPECT_EQ(wide.find("[dbo].[Small]"), std::string::npos);
    EXPECT_NE(parts.partText("Data/dbo.Small").find("INSERT INTO [dbo].[Small]"), std::string::npos);

    BulkRun refused;
    Parts failing;
    failing.failBegin = true;
    EXPECT_EQ(refused.s->GenerateScriptParts(&failing), statusOfNumber(errors::SinkFailed));
    EXPECT_EQ(failing.marks.size(), 1u) << "nothing more is told after the sink refused a part";
    EXPECT_EQ(refused.s->GenerateScriptParts(nullptr), status::Pointer);
}

}  // namespace
