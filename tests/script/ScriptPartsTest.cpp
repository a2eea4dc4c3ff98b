// The marks of a script written as a folder of files: the text stays the same, every byte
// belongs to one part, and each object's header comment lies in the part named for it.
#include <gtest/gtest.h>

#include <algorithm>

#include "sqldmo/model/Names.h"
#include "tests/script/Fixtures.h"

using namespace sqldmo;

namespace {

struct Case {
    const char* label;
    std::shared_ptr<model::Database> db;
    int versionMajor;
    std::vector<std::pair<std::string, std::string>> expected;  // (folder, name) that must be marked
};

std::vector<Case> cases() {
    auto modern = fixtures::kitchenSink();
    fixtures::modernize(*modern);
    return {
        {"shop 2000", fixtures::shop(), 8,
         {{"Drops/Tables", "dbo.Orders"}, {"Drops/ForeignKeys", "dbo.Customers"}, {"Drops/Triggers", "dbo.trOrders"}, {"Rules", "dbo.Positive"}, {"Tables", "dbo.Customers"}, {"Tables", "dbo.Orders"},
          {"Indexes", "dbo.Orders"}, {"ForeignKeys", "dbo.Orders"}, {"Views", "dbo.OrderTotals"},
          {"Procedures", "dbo.Recalc"}, {"Triggers", "dbo.trOrders"}}},
        {"kitchen sink 2000", fixtures::kitchenSink(), 8,
         {{"Logins", "sales"}, {"Users", "ann"}, {"Roles", "clerks"}, {"RoleMembers", "clerks"},
          {"Tables", "sales.Customers"}, {"Tables", "dbo.Order]Lines 'x'"}, {"FullText", "Main"},
          {"Functions", "dbo.Twice"}, {"Triggers", "dbo.trOrders"}}},
        {"kitchen sink 2019", modern, 15,
         {{"Users", "ann"}, {"Schemas", "sales"}, {"Permissions", "Database"}, {"Tables", "sales.Customers"},
          {"Triggers", "dbo.trOrders"}}},
    };
}

// "Table [dbo].[Orders]" of a header line gives "dbo.Orders".
std::string headerObject(std::string_view line) {
    std::string_view rest = line.substr(line.find(":  ") + 3);
    std::size_t end = rest.find("    Script Date:");
    if (end == std::string_view::npos) end = rest.find(" ******/");
    rest = rest.substr(0, end);
    const auto parts = model::splitMultipartName(rest.substr(rest.find(" [") + 1));
    if (!parts) return "?";
    std::string name;
    for (const auto& p : *parts) name += (name.empty() ? "" : ".") + p;
    return name;
}

}  // namespace

TEST(ScriptParts, MarkTheObjectsOfTheSameText) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.label);
        model::Server server = fixtures::serverOf(c.db);
        server.versionMajor = c.versionMajor;
        auto settings = fixtures::everything(*c.db, fixtures::kAllScriptType, script::flags2::ExtendedProperty |
                                                                                  script::flags2::FullTextIndex);
        settings.includeUsers = settings.includeLogins = true;
        script::ScriptOptions options;
        const std::string whole = script::scriptTransfer(server, *c.db, settings, options, nullptr);
        std::vector<script::ScriptPart> parts;
        ASSERT_EQ(script::scriptTransfer(server, *c.db, settings, options, nullptr, &parts), whole);

        ASSERT_FALSE(parts.empty());
        EXPECT_EQ(parts.front().offset, 0u);
        for (std::size_t i = 1; i < parts.size(); ++i) {
            EXPECT_LT(parts[i - 1].offset, parts[i].offset) << i;
            EXPECT_FALSE(parts[i - 1].folder == parts[i].folder && parts[i - 1].name == parts[i].name) << i;
        }
        // Every header comment lies in the part of its object.
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const std::size_t end = i + 1 < parts.size() ? parts[i + 1].offset : whole.size();
            const std::string_view text = std::string_view(whole).substr(parts[i].offset, end - parts[i].offset);
            for (std::size_t at = text.find("/****** Object:"); at != std::string_view::npos;
                 at = text.find("/****** Object:", at + 1)) {
                const std::string_view line = text.substr(at, text.find("\r\n", at) - at);
                EXPECT_EQ(headerObject(line), parts[i].name) << parts[i].folder << ": " << line;
            }
        }
        for (const auto& [folder, name] : c.expected) {
            const bool marked = std::any_of(parts.begin(), parts.end(),
                                            [&](const script::ScriptPart& p) { return p.folder == folder && p.name == name; });
            EXPECT_TRUE(marked) << "no part " << folder << "/" << name;
        }
    }
}
