// The Scripter's object model through the library's interface, loaded with dlopen: defaults,
// option records, lists, identity of the owned objects, VerifyScript, creation and the
// failures a generation meets before it needs a server.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sqldmo/Error.h"
#include "tests/component/KorvaLoader.h"

namespace {

using korvatest::lastError;
using korvatest::narrow;
using korvatest::Scripter;
using namespace korva;

// Each value in this test is seeded with a sentinel (77, u"x", True, -1) before its getter runs,
// so a getter that returns Ok without writing would leave the sentinel and fail the check instead
// of passing by accident.
TEST(KorvaObjectModel, NewScripterHoldsZeroEverywhere) {
    Scripter s;
    ISettings* settings = s.settings();
    IConnection* connection = s.connection();
    ITableOptions* table = s.tableOptions();
    IFormatOptions* format = s.formatOptions();
    IAdvancedOptions* advanced = s.advancedOptions();
    // This must be a fatal assertion, because the lambdas below dereference these pointers; they
    // point into objects owned by `s` and stay valid only while `s` lives.
    ASSERT_TRUE(settings && connection && table && format && advanced && s.dependencies());

    using IntGet = std::function<HResult(std::int32_t*)>;
    const std::vector<std::pair<const char*, IntGet>> ints = {
        {"LoginTimeout", [&](std::int32_t* v) { return settings->get_LoginTimeout(v); }},
        {"QueryTimeout", [&](std::int32_t* v) { return settings->get_QueryTimeout(v); }},
        {"BlockingTimeout", [&](std::int32_t* v) { return settings->get_BlockingTimeout(v); }},
        {"NetPacketSize", [&](std::int32_t* v) { return settings->get_NetPacketSize(v); }},
        {"RowsPerInsert", [&](std::int32_t* v) { return advanced->get_RowsPerInsert(v); }},
        {"Jobs", [&](std::int32_t* v) { return advanced->get_Jobs(v); }},
    };
    // Every entry is checked on its own, and the name is streamed into the failure message, so one
    // wrong default reports which property it was without stopping the loop.
    for (const auto& [name, get] : ints) {
        std::int32_t v = 77;
        EXPECT_EQ(get(&v), status::Ok) << name;
        EXPECT_EQ(v, 0) << name;
    }

    using TextGet = std::function<HResult(std::u16string*)>;
    const std::vector<std::pair<const char*, TextGet>> texts = {
        {"ServerName", [&](std::u16string* v) { return connection->get_ServerName(v); }},
        {"Username", [&](std::u16string* v) { return connection->get_Username(v); }},
        {"Password", [&](std::u16string* v) { return connection->get_Password(v); }},
        {"DatabaseName", [&](std::u16string* v) { return connection->get_DatabaseName(v); }},
    };
    for (const auto& [name, get] : texts) {
        std::u16string v = u"x";
        EXPECT_EQ(get(&v), status::Ok) << name;
        EXPECT_TRUE(v.empty()) << name;
    }

    using BoolGet = std::function<HResult(Bool16*)>;
    const std::vector<std::pair<const char*, BoolGet>> bools = {
        {"WindowsAuthentication", [&](Bool16* v) { return connection->get_WindowsAuthentication(v); }},
        {"ScriptSchema", [&](Bool16* v) { return table->get_ScriptSchema(v); }},
        {"ScriptData", [&](Bool16* v) { return table->get_ScriptData(v); }},
        {"GenerateCreateCommand", [&](Bool16* v) { return format->get_GenerateCreateCommand(v); }},
        {"GenerateDropCommand", [&](Bool16* v) { return format->get_GenerateDropCommand(v); }},
        {"ScriptDependentObjects", [&](Bool16* v) { return format->get_ScriptDependentObjects(v); }},
        {"IncludeHeaders", [&](Bool16* v) { return format->get_IncludeHeaders(v); }},
        {"IncludeExtendedProperties", [&](Bool16* v) { return format->get_IncludeExtendedProperties(v); }},
        {"ScriptOnly70Compatible", [&](Bool16* v) { return format->get_ScriptOnly70Compatible(v); }},
        {"ScriptUsersRoles", [&](Bool16* v) { return advanced->get_ScriptUsersRoles(v); }},
        {"ScriptLogins", [&](Bool16* v) { return advanced->get_ScriptLogins(v); }},
        {"ScriptObjectPermissions", [&](Bool16* v) { return advanced->get_ScriptObjectPermissions(v); }},
        {"ScriptTableIndexes", [&](Bool16* v) { return advanced->get_ScriptTableIndexes(v); }},
        {"ScriptTableFullTextIndexes", [&](Bool16* v) { return advanced->get_ScriptTableFullTextIndexes(v); }},
        {"ScriptTableTriggers", [&](Bool16* v) { return advanced->get_ScriptTableTriggers(v); }},
        {"ScriptTableConstraints", [&](Bool16* v) { return advanced->get_ScriptTableConstraints(v); }},
        {"ScriptTableIncludeColumnNames", [&](Bool16* v) { return advanced->get_ScriptTableIncludeColumnNames(v); }},
        {"OrderRows", [&](Bool16* v) { return advanced->get_OrderRows(v); }},
        {"OmitScriptDates", [&](Bool16* v) { return advanced->get_OmitScriptDates(v); }},
    };
    for (const auto& [name, get] : bools) {
        Bool16 v = True;
        EXPECT_EQ(get(&v), status::Ok) << name;
        EXPECT_EQ(v, False) << name;
    }

    // The sentinel -1 shows that Count really writes zero for an empty list rather than leaving
    // the variable alone.
    std::int16_t count = -1;
    EXPECT_EQ(s.dependencies()->Count(&count), status::Ok);
    EXPECT_EQ(count, 0);
}

// Each accessor is called twice and the two pointers must be equal, so the objects are held by the
// Scripter rather than made anew on each call; a second Scripter must hand out a different
// settings object.
TEST(KorvaObjectModel, OwnedObjectsAreTheSameOnEveryCall) {
    Scripter s;
    EXPECT_EQ(s.settings(), s.settings());
    EXPECT_EQ(s.connection(), s.connection());
    EXPECT_EQ(s.tableOptions(), s.tableOptions());
    EXPECT_EQ(s.formatOptions(), s.formatOptions());
    EXPECT_EQ(s.advancedOptions(), s.advancedOptions());
    EXPECT_EQ(s.dependencies(), s.dependencies());
    Scripter other;
    EXPECT_NE(s.settings(), other.settings());

    // Server before EstablishConnection: an object, not an error.
    sqldmo::Server* server = nullptr;
    sqldmo::Server* again = nullptr;
    // get_Server succeeds before any EstablishConnection and gives the same non-null object on
    // both calls.
    EXPECT_EQ(s->get_Server(&server), status::Ok);
    EXPECT_EQ(s->get_Server(&again), status::Ok);
    EXPECT_NE(server, nullptr);
    EXPECT_EQ(server, again);
}

TEST(KorvaObjectModel, FieldsKeepWhatIsPut) {
    Scripter s;
    ISettings* settings = s.settings();
    // The range runs from -1 to 2147483647, the int32 maximum, and each value must come back
    // unchanged, so the property is stored as given with no clamping or rejection at either end.
    for (std::int32_t v : {-1, 0, 30, 2147483647}) {
        std::int32_t got = 0;
        ASSERT_EQ(settings->put_BlockingTimeout(v), status::Ok);
        ASSERT_EQ(settings->get_BlockingTimeout(&got), status::Ok);
        EXPECT_EQ(got, v);
    }
    // The name mixes a backslash, a semicolon, a BMP character and a character outside the BMP,
    // which takes a surrogate pair in UTF-16; the round trip must keep every code unit.
    const std::u16string name = u"srv\\inst;x=\u00e9\U0001F600";
    ASSERT_EQ(s.connection()->put_ServerName(name), status::Ok);
    std::u16string back;
    ASSERT_EQ(s.connection()->get_ServerName(&back), status::Ok);
    EXPECT_EQ(back, name);
    // A Boolean keeps the value given; the component reads any non-zero value as true.
    for (Bool16 v : {True, Bool16(1), Bool16(0)}) {
        // Seeding with 5 makes the getter overwrite the variable; Bool16(1) must come back as 1,
        // so the stored value is not normalised.
        Bool16 got = 5;
        ASSERT_EQ(s.tableOptions()->put_ScriptData(v), status::Ok);
        ASSERT_EQ(s.tableOptions()->get_ScriptData(&got), status::Ok);
        EXPECT_EQ(got, v);
    }
    // A null out-pointer is refused with status::Pointer rather than written through.
    EXPECT_EQ(settings->get_LoginTimeout(nullptr), status::Pointer);
}

TEST(KorvaObjectModel, DependenciesKeepOrderAndDuplicates) {
    Scripter s;
    IDependencies* d = s.dependencies();
    std::u16string item = u"untouched";
    // Item is 1-based, so on an empty list index 1 is already out of range; the error number goes
    // into the error information and the output string keeps "untouched".
    EXPECT_EQ(d->Item(1, &item), statusOfNumber(errors::SubscriptOutOfRange));
    korva::ErrorInfo e = lastError();
    EXPECT_EQ(e.Number, errors::SubscriptOutOfRange);
    EXPECT_EQ(item, u"untouched");

    // The third Add repeats the first name; Count of 3 and Item 3 giving [dbo].[A] show that
    // duplicates are kept and insertion order holds.
    for (const char16_t* t : {u"[dbo].[A]", u"[dbo].[B]", u"[dbo].[A]"}) ASSERT_EQ(d->Add(t), status::Ok);
    std::int16_t count = 0;
    ASSERT_EQ(d->Count(&count), status::Ok);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(d->Item(2, &item), status::Ok);
    EXPECT_EQ(item, u"[dbo].[B]");
    ASSERT_EQ(d->Item(3, &item), status::Ok);
    EXPECT_EQ(item, u"[dbo].[A]");
    // Indexes 0, 4 (one past Count 3) and -1 are all refused; index 0 confirms that numbering
    // starts at 1.
    for (std::int16_t bad : {std::int16_t(0), std::int16_t(4), std::int16_t(-1)})
        EXPECT_EQ(d->Item(bad, &item), statusOfNumber(errors::SubscriptOutOfRange)) << bad;
    // A successful call leaves no error information behind.
    ASSERT_EQ(d->Count(&count), status::Ok);
    korva::ErrorInfo none;
    // getErrorInfo answers status::False once a call has succeeded, even though the Item calls
    // just before it failed.
    EXPECT_EQ(korvatest::library().getErrorInfo(&none), status::False);
}

// Count reports an int16, so 32767 entries still fit, but the 32768th entry ("last") makes Count
// fail with Overflow. The entries themselves are kept: Item 32767 still reads, and `count` keeps
// the 32767 left by the earlier call.
TEST(KorvaObjectModel, CountOverflowsPast32767Entries) {
    Scripter s;
    IDependencies* d = s.dependencies();
    for (int i = 0; i < 32767; ++i) ASSERT_EQ(d->Add(u"t"), status::Ok);
    std::int16_t count = 0;
    ASSERT_EQ(d->Count(&count), status::Ok);
    EXPECT_EQ(count, 32767);
    ASSERT_EQ(d->Add(u"last"), status::Ok);
    EXPECT_EQ(d->Count(&count), statusOfNumber(errors::Overflow));
    EXPECT_EQ(lastError().Number, errors::Overflow);
    EXPECT_EQ(count, 32767);
    std::u16string item;
    EXPECT_EQ(d->Item(32767, &item), status::Ok);
}

TEST(KorvaObjectModel, VerifyScriptAlwaysFails) {
    Scripter s;
    std::u16string messages = u"keep me";
    Bool16 result = 7;
    // The returned status and the error Number below are the same 32 bits, written once as
    // unsigned hex and once as signed decimal.
    EXPECT_EQ(s->VerifyScript(&messages, &result), static_cast<HResult>(0x800403E8u));
    korva::ErrorInfo e = lastError();
    EXPECT_EQ(e.Number, -2147220504);
    EXPECT_EQ(e.Source, u"_VerifyScript");
    EXPECT_EQ(e.Description, u"Operation not supported in this version of Quillomere Korvane.");
    // Neither out-parameter is written on failure: the messages keep "keep me" and the result
    // keeps 7.
    EXPECT_EQ(messages, u"keep me");
    EXPECT_EQ(result, 7);
}

// A row filter that could reach beyond its WHERE clause is refused when it is set, naming the
// table; an empty condition removes a filter.
TEST(KorvaObjectModel, RowFiltersAreCheckedWhenSet) {
    Scripter s;
    // Setting an empty condition for the same table succeeds; this removes the filter set just
    // before.
    EXPECT_EQ(s->SetRowFilter(u"dbo", u"Orders", u"Status = 'open'"), status::Ok);
    EXPECT_EQ(s->SetRowFilter(u"dbo", u"Orders", u""), status::Ok);
    // The semicolon is what gets this condition refused, and the description quotes the
    // owner-qualified table name.
    EXPECT_NE(s->SetRowFilter(u"dbo", u"Orders", u"1 = 1; DROP TABLE dbo.Orders"), status::Ok);
    const korva::ErrorInfo e = lastError();
    EXPECT_EQ(e.Number, korva::errors::InvalidArgument);
    EXPECT_EQ(e.Source, u"_SetRowFilter");
    EXPECT_EQ(e.Description, u"The row filter of table dbo.Orders cannot be used: a \";\" would end the statement.");
}

TEST(KorvaObjectModel, CreationByClassIdAndUnloading) {
    const auto& lib = korvatest::library();
    // No object of the library is alive here, so unloading is allowed; while the Scripter in the
    // block lives it is refused, and after the block ends it is allowed again.
    EXPECT_EQ(lib.canUnloadNow(), status::Ok);
    {
        Scripter s;
        EXPECT_EQ(lib.canUnloadNow(), status::False);
        void* source = nullptr;
        ASSERT_EQ(s->QueryInterface(ids::IID_ConnectionPoint, &source), status::Ok);
        static_cast<IScripterEventSource*>(source)->Release();
        // The out-pointer is seeded with 1, so a refused QueryInterface has to set it to null, not
        // just leave it.
        void* none = reinterpret_cast<void*>(1);
        EXPECT_EQ(s->QueryInterface(ids::IID_Settings, &none), status::NoInterface);
        EXPECT_EQ(none, nullptr);
        // Unadvise of a cookie never given.
        ASSERT_EQ(s->QueryInterface(ids::IID_ConnectionPoint, &source), status::Ok);
        auto* events = static_cast<IScripterEventSource*>(source);
        // Unadvise with a cookie that no Advise handed out answers NoConnection.
        EXPECT_EQ(events->Unadvise(12345), status::NoConnection);
        events->Release();
    }
    EXPECT_EQ(lib.canUnloadNow(), status::Ok);

    void* object = reinterpret_cast<void*>(1);
    // Only CLSID_Scripter creates an object; the other class ids, and an interface id passed as a
    // class id, give ClassNotAvailable and a null out-pointer.
    for (const Guid& notCreatable : {ids::CLSID_Settings, ids::CLSID_Dependencies, ids::IID_Scripter}) {
        EXPECT_EQ(lib.createObject(&notCreatable, &ids::IID_Scripter, &object), status::ClassNotAvailable);
        EXPECT_EQ(object, nullptr);
    }
    // Creation with an interface the Scripter lacks fails with NoInterface. The canUnloadNow check
    // after it shows that no object was left behind.
    EXPECT_EQ(lib.createObject(&ids::CLSID_Scripter, &ids::IID_Settings, &object), status::NoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(lib.canUnloadNow(), status::Ok);
    ASSERT_EQ(lib.createObject(&ids::CLSID_Scripter, &ids::IID_Unknown, &object), status::Ok);
    // Release returning 0 shows that createObject handed over the only reference.
    EXPECT_EQ(static_cast<IObject*>(object)->Release(), 0u);
}

// Failures a generation meets before it asks the server.
TEST(KorvaObjectModel, GenerationFailuresBeforeTheServer) {
    struct Case {
        const char* what;
        std::function<void(Scripter&)> fill;
        std::int32_t number;
        std::vector<std::int32_t> percents;
    };
    // In the overflow case 20000 views plus 12768 rules make 32768 objects, one past the int16
    // limit. That case expects no progress events, so it fails before the 5 % event that the other
    // two cases do send.
    const std::vector<Case> cases = {
        {"nothing to script: 0 / 0 after the 5 % event", [](Scripter&) {}, errors::DivisionByZero, {5}},
        {"more than 32,767 objects",
         [](Scripter& s) {
             for (int i = 0; i < 20000; ++i) s->AddView(u"dbo", u"v");
             for (int i = 0; i < 12768; ++i) s->AddRule(u"dbo", u"r");
         },
         errors::Overflow, {}},
        {"not connected", [](Scripter& s) { s->AddView(u"dbo", u"v"); }, sqldmo::errors::NotConnected, {5}},
    };
    // Each case gets a fresh Scripter and event sink, so objects and progress from one case cannot
    // leak into the next.
    for (const Case& c : cases) {
        Scripter s;
        korvatest::RecordingSink sink;
        korvatest::Advised advised(s, &sink);
        c.fill(s);
        std::u16string script = u"untouched";
        EXPECT_EQ(s->GenerateScript(&script), statusOfNumber(c.number)) << c.what;
        korva::ErrorInfo e = lastError();
        EXPECT_EQ(e.Number, c.number) << c.what;
        EXPECT_EQ(e.Source, u"_GenerateScript") << c.what;
        EXPECT_FALSE(e.Description.empty()) << c.what;
        // Whatever the failure, the script output keeps "untouched": nothing is written to it on
        // failure.
        EXPECT_EQ(script, u"untouched") << c.what;
        EXPECT_EQ(sink.percents(), c.percents) << c.what;
    }
}

}  // namespace
