// The Scripter: object model, connection and generation.
#include "component/ScripterObject.h"

#include <algorithm>
#include <limits>

#include "component/ComError.h"
#include "component/ParallelTableData.h"
#include "component/Progress.h"
#include "component/RowConnectionString.h"
#include "component/TableData.h"
#include "component/Text.h"
#include "sqldmo/Cancel.h"
#include "sqldmo/model/Names.h"
#include "sqldmo/rows/RowFilter.h"
#include "sqldmo/script/Quoting.h"
#include "sqldmo/script/Scripter.h"

namespace korva::detail {
namespace {

std::atomic<std::int32_t> gLiveObjects{0};

bool isTrue(Bool16 value) { return value != 0; }

// Date and time of the data header lines, formatted as the schema's header comments are.
std::string stampText() {
    const sqldmo::ScriptStamp stamp = sqldmo::scriptStampNow();
    return stamp.date + " " + stamp.time;
}

// The schema text, each object's part begun where its text begins.
void appendSchemaParts(ScriptBuffer& script, std::string_view schema, const std::vector<sqldmo::script::ScriptPart>& parts) {
    std::size_t at = 0;
    for (const auto& part : parts) {
        if (part.offset > at) script.append(schema.substr(at, part.offset - at));
        at = std::max(at, part.offset);
        script.beginPart(part.folder, part.name);
    }
    script.append(schema.substr(std::min(at, schema.size())));
}

// "dbo.Orders" for the data part of a table listed as "[dbo].[Orders]"; the text as it is when
// it is no such name.
std::string dataPartName(const std::string& listed) {
    const auto name = sqldmo::model::parseQualifiedName(listed);
    if (!name) return listed;
    return name->owner.empty() ? name->name : name->owner + "." + name->name;
}

}  // namespace

std::int32_t liveObjects() noexcept { return gLiveObjects.load(); }

ScripterObject::ScripterObject() {
    oServer_ = std::make_unique<sqldmo::Server>();
    oTransfer_ = std::make_unique<sqldmo::Transfer>();
    oTransfer_->advise(this);
    settings_ = std::make_unique<SettingsObject>();
    connection_ = std::make_unique<ConnectionObject>();
    tableOptions_ = std::make_unique<TableOptionsObject>();
    formatOptions_ = std::make_unique<FormatOptionsObject>();
    advancedOptions_ = std::make_unique<AdvancedOptionsObject>();
    dependencies_ = std::make_unique<DependenciesObject>();
    tables_ = std::make_unique<DatabaseObjects>();
    views_ = std::make_unique<DatabaseObjects>();
    storedProcedures_ = std::make_unique<DatabaseObjects>();
    defaults_ = std::make_unique<DatabaseObjects>();
    rules_ = std::make_unique<DatabaseObjects>();
    userDefinedDatatypes_ = std::make_unique<DatabaseObjects>();
    userDefinedFunctions_ = std::make_unique<DatabaseObjects>();
    ++gLiveObjects;
}

ScripterObject::~ScripterObject() {
    // Released in the order of creation; the server without an explicit disconnect.
    oServer_.reset();
    oTransfer_->unadvise(this);
    oTransfer_.reset();
    settings_.reset();
    connection_.reset();
    tableOptions_.reset();
    formatOptions_.reset();
    advancedOptions_.reset();
    dependencies_.reset();
    tables_.reset();
    views_.reset();
    storedProcedures_.reset();
    defaults_.reset();
    rules_.reset();
    userDefinedDatatypes_.reset();
    userDefinedFunctions_.reset();
    --gLiveObjects;
}

HResult ScripterObject::QueryInterface(const Guid& iid, void** object) {
    if (!object) return status::Pointer;
    if (iid == ids::IID_Unknown || iid == ids::IID_Scripter) {
        *object = static_cast<IScripter*>(this);
    } else if (iid == ids::IID_ConnectionPoint) {
        *object = static_cast<IScripterEventSource*>(this);
    } else {
        *object = nullptr;
        return status::NoInterface;
    }
    AddRef();
    return status::Ok;
}

std::uint32_t ScripterObject::AddRef() { return ++references_; }

std::uint32_t ScripterObject::Release() {
    std::uint32_t left = --references_;
    if (left == 0) delete this;
    return left;
}

HResult ScripterObject::get_Server(sqldmo::Server** server) {
    return guarded([&] { out(server) = oServer_.get(); });
}
HResult ScripterObject::get_Settings(ISettings** settings) {
    return guarded([&] { out(settings) = settings_.get(); });
}
HResult ScripterObject::get_Connection(IConnection** connection) {
    return guarded([&] { out(connection) = connection_.get(); });
}
HResult ScripterObject::get_TableOptions(ITableOptions** options) {
    return guarded([&] { out(options) = tableOptions_.get(); });
}
HResult ScripterObject::get_FormatOptions(IFormatOptions** options) {
    return guarded([&] { out(options) = formatOptions_.get(); });
}
HResult ScripterObject::get_AdvancedOptions(IAdvancedOptions** options) {
    return guarded([&] { out(options) = advancedOptions_.get(); });
}
HResult ScripterObject::get_Dependencies(IDependencies** dependencies) {
    return guarded([&] { out(dependencies) = dependencies_.get(); });
}

HResult ScripterObject::AddTable(const std::u16string& Owner, const std::u16string& Name) {
    return guarded([&] { tables_->Add(Owner, Name); });
}
HResult ScripterObject::AddView(const std::u16string& Owner, const std::u16string& Name) {
    return guarded([&] { views_->Add(Owner, Name); });
}
HResult ScripterObject::AddStoredProcedure(const std::u16string& Owner, const std::u16string& Name) {
    return guarded([&] { storedProcedures_->Add(Owner, Name); });
}
HResult ScripterObject::AddDefault(const std::u16string& Owner, const std::u16string& Name) {
    return guarded([&] { defaults_->Add(Owner, Name); });
}
HResult ScripterObject::AddRule(const std::u16string& Owner, const std::u16string& Name) {
    return guarded([&] { rules_->Add(Owner, Name); });
}
HResult ScripterObject::AddUserDefinedDatatype(const std::u16string& Owner, const std::u16string& Name) {
    return guarded([&] { userDefinedDatatypes_->Add(Owner, Name); });
}
HResult ScripterObject::AddUserDefinedFunction(const std::u16string& Owner, const std::u16string& Name) {
    return guarded([&] { userDefinedFunctions_->Add(Owner, Name); });
}

HResult ScripterObject::VerifyScript(std::u16string*, Bool16*) {
    clearErrorInfo();
    return fail(errors::NotSupported, "_VerifyScript",
                "Operation not supported in this version of Quillomere Korvane.");
}

// ---- Connection ----------------------------------------------------------------------------

void ScripterObject::checkCancel() const {
    if (cancel_.load(std::memory_order_relaxed)) throw ComError(errors::Cancelled, kComponentSource, "Cancelled.");
}

template <class Body>
void ScripterObject::cancellable(const char* source, Body&& body) {
    sqldmo::CancelScope scope(&cancel_);
    try {
        checkCancel();
        body();
    } catch (...) {
        if (cancel_.load()) throw ComError(errors::Cancelled, source, "Cancelled.");
        throw;
    }
}

HResult ScripterObject::SetRowFilter(const std::u16string& Owner, const std::u16string& Name,
                                     const std::u16string& Condition) {
    return guarded([&] {
        const std::string owner = toUtf8(Owner), name = toUtf8(Name), condition = toUtf8(Condition);
        if (!condition.empty()) {
            const std::string problem = sqldmo::rowFilterProblem(condition);
            if (!problem.empty())
                throw ComError(errors::InvalidArgument, "_SetRowFilter",
                               "The row filter of table " + owner + "." + name + " cannot be used: " + problem + ".");
        }
        std::erase_if(rowFilters_, [&](const RowFilter& f) {
            return sqldmo::model::sameName(f.owner, owner) && sqldmo::model::sameName(f.name, name);
        });
        if (!condition.empty()) rowFilters_.push_back({owner, name, condition});
    });
}

std::string ScripterObject::rowFilterOf(const std::string& owner, const std::string& name) const {
    for (const RowFilter& f : rowFilters_)
        if (sqldmo::model::sameName(f.owner, owner) && sqldmo::model::sameName(f.name, name)) return f.condition;
    return {};
}

HResult ScripterObject::Cancel() {
    // Any thread: only the flag and the wake-up, nothing of the run's own state.
    cancel_.store(true);
    sqldmo::wakeCancelled(&cancel_);
    return status::Ok;
}

HResult ScripterObject::EstablishConnection() {
    return guarded([&] { cancellable("_EstablishConnection", [&] {
        sqldmo::Server& server = *oServer_;
        server.setApplicationName(kApplicationName);
        server.setOdbcPrefix(false);
        server.setAutoReconnect(false);
        server.setLoginTimeout(settings_->LoginTimeout);
        server.setQueryTimeout(settings_->QueryTimeout);
        // The setting counts seconds, the server object milliseconds.
        std::int32_t blocking = settings_->BlockingTimeout;
        if (blocking != -1) {
            std::int64_t ms = static_cast<std::int64_t>(blocking) * 1000;
            if (ms > std::numeric_limits<std::int32_t>::max() || ms < std::numeric_limits<std::int32_t>::min())
                throwOverflow("BlockingTimeout " + std::to_string(blocking) + " seconds is too large");
            blocking = static_cast<std::int32_t>(ms);
        }
        server.setBlockingTimeout(blocking);
        server.setNetPacketSize(settings_->NetPacketSize);
        const std::string serverName = toUtf8(connection_->ServerName);
        if (isTrue(connection_->WindowsAuthentication)) {
            server.setLoginSecure(true);
            server.connect(serverName);
        } else {
            server.setLoginSecure(false);
            server.connect(serverName, toUtf8(connection_->Username), toUtf8(connection_->Password));
        }
    }); });
}

HResult ScripterObject::CloseConnection() {
    return guarded([&] { oServer_->disconnect(); });
}

std::unique_ptr<sqldmo::RowConnection> ScripterObject::openRowConnection() const { return rowConnectionOpener()(); }

// The settings are read now: the opener may run on worker threads while the run lasts.
std::function<std::unique_ptr<sqldmo::RowConnection>()> ScripterObject::rowConnectionOpener() const {
    const bool integrated = isTrue(connection_->WindowsAuthentication);
    const std::string connectionString = rowConnectionString(
        integrated, toUtf8(connection_->DatabaseName), toUtf8(connection_->ServerName), settings_->NetPacketSize);
    const std::string user = integrated ? std::string() : toUtf8(connection_->Username);
    const std::string password = integrated ? std::string() : toUtf8(connection_->Password);
    const sqldmo::RowConnectionOptions options = rowConnectionOptions(settings_->LoginTimeout, settings_->QueryTimeout);
    return [connectionString, user, password, options] {
        return sqldmo::openRowConnection(connectionString, user, password, options);
    };
}

// ---- Events --------------------------------------------------------------------------------

HResult ScripterObject::Advise(IScripterEvents* sink, std::uint32_t* cookie) {
    return guarded([&] {
        if (!sink) throwNullPointer();
        std::uint32_t& result = out(cookie);
        sinks_.push_back({nextCookie_, sink});
        result = nextCookie_++;
    });
}

HResult ScripterObject::Unadvise(std::uint32_t cookie) {
    return guarded([&] {
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
            if (it->cookie == cookie) {
                sinks_.erase(it);
                return;
            }
        }
        throw ComError(status::NoConnection, kComponentSource,
                       "No event sink is advised with cookie " + std::to_string(cookie) + ".");
    });
}

// Every sink advised when the event is raised receives it, each with its own copy of the
// argument; a sink that fails or throws does not stop the others or the generation. A sink
// unadvised by an earlier one while the event is delivered is not called any more.
template <class Call>
void ScripterObject::raise(Call&& call) {
    std::vector<std::uint32_t> cookies;
    cookies.reserve(sinks_.size());
    for (const Sink& s : sinks_) cookies.push_back(s.cookie);
    for (std::uint32_t cookie : cookies) {
        IScripterEvents* sink = nullptr;
        for (const Sink& s : sinks_)
            if (s.cookie == cookie) sink = s.sink;
        if (!sink) continue;
        try {
            call(*sink);
        } catch (...) {
        }
    }
}

void ScripterObject::raisePercentComplete(std::int32_t percent) {
    lastRaised_ = percent;
    raise([percent](IScripterEvents& sink) {
        std::int32_t argument = percent;
        sink.ScriptTransferPercentComplete(&argument);
    });
}

void ScripterObject::raiseMessage(const std::string& message) {
    if (sinks_.empty()) return;
    const std::u16string text = toUtf16(message);
    raise([&text](IScripterEvents& sink) {
        std::u16string argument = text;
        sink.ScriptTransferMessage(&argument);
    });
}

void ScripterObject::statusMessage(const std::string& message) {
    checkCancel();
    raiseMessage(message + "...");
}

// Notes of the script go out as they are, so that a listener tells them from progress by
// their start ("Not scripted: ", "Also scripted: ").
void ScripterObject::scriptNote(const std::string& message) { raiseMessage(message); }

void ScripterObject::scriptTransferPercentComplete(const std::string&, std::int32_t percent) {
    checkCancel();
    lastPercent_ = relayedPercent(percent, dataWanted_, transferShare_);
    raisePercentComplete(lastPercent_);
}

// ---- Generation ----------------------------------------------------------------------------

HResult ScripterObject::GenerateScript(std::u16string* script) {
    return guarded([&] {
        std::u16string& result = out(script);
        try {
            ScriptBuffer buffer;
            cancellable("_GenerateScript", [&] { generate(buffer); });
            cancel_.store(false);
            // One conversion into the caller's text; the buffer goes as soon as it is done.
            std::u16string text;
            text.reserve(utf16Length(buffer.view()));
            appendUtf16(text, buffer.view());
            buffer.clear();
            result = std::move(text);
        } catch (...) {
            cancel_.store(false);
            reraiseAs("_GenerateScript");
        }
    });
}

HResult ScripterObject::GenerateScriptTo(IScriptSink* sink) { return generateToSink(sink, nullptr, "_GenerateScriptTo"); }

HResult ScripterObject::GenerateScriptParts(IScriptPartSink* sink) {
    return generateToSink(sink, sink, "_GenerateScriptParts");
}

HResult ScripterObject::generateToSink(IScriptSink* sink, IScriptPartSink* parts, const char* source) {
    return guarded([&] {
        if (!sink) throwNullPointer();
        try {
            // The same generation, through a window of about a megabyte that drains to the sink.
            ScriptBuffer buffer;
            buffer.setDrain([&](std::string_view text) {
                checkCancel();
                if (failed(sink->Write(text.data(), text.size())))
                    throw ComError(errors::SinkFailed, kComponentSource, "The script could not be written.");
            });
            if (parts)
                buffer.setPartStart([&](std::string_view folder, std::string_view name) {
                    checkCancel();
                    if (failed(parts->BeginPart(std::string(folder).c_str(), std::string(name).c_str())))
                        throw ComError(errors::SinkFailed, kComponentSource, "The script could not be written.");
                });
            cancellable(source, [&] {
                generate(buffer);
                buffer.drain();
            });
            cancel_.store(false);
        } catch (...) {
            cancel_.store(false);
            reraiseAs(source);
        }
    });
}

void ScripterObject::generate(ScriptBuffer& script) {
    sqldmo::Transfer& transfer = *oTransfer_;
    const bool scriptSchema = isTrue(tableOptions_->ScriptSchema);

    // 1. Run state; the list counts are added as 16-bit values.
    objectsAdded_ = false;
    dataWanted_ = false;
    std::int16_t total = tables_->count();
    for (const DatabaseObjects* list : {views_.get(), storedProcedures_.get(), defaults_.get(), rules_.get(),
                                        userDefinedDatatypes_.get(), userDefinedFunctions_.get()})
        total = add16(total, list->count());
    objectTotal_ = total;

    auto handOver = [&](const DatabaseObjects& list, sqldmo::model::ObjectType type) {
        for (const DatabaseObject& object : list.items()) {
            objectsAdded_ = true;
            transfer.addObjectByName(toUtf8(object.Name), static_cast<std::int32_t>(type), toUtf8(object.Owner));
        }
    };
    // 2-4. Tables only with their schema; copy schema, never data; then the other kinds.
    if (scriptSchema) handOver(*tables_, sqldmo::model::ObjectType::UserTable);
    transfer.setCopySchema(true);
    transfer.setCopyData(0);
    handOver(*views_, sqldmo::model::ObjectType::View);
    handOver(*storedProcedures_, sqldmo::model::ObjectType::StoredProcedure);
    handOver(*defaults_, sqldmo::model::ObjectType::Default);
    handOver(*rules_, sqldmo::model::ObjectType::Rule);
    handOver(*userDefinedDatatypes_, sqldmo::model::ObjectType::UserDefinedDatatype);
    handOver(*userDefinedFunctions_, sqldmo::model::ObjectType::UserDefinedFunction);

    // 5-7. Script flags.
    namespace flags = sqldmo::script::flags;
    namespace flags2 = sqldmo::script::flags2;
    transfer.setScriptType(0);
    transfer.setScript2Type(0);
    if (objectsAdded_) {
        auto addBits = [&](Bool16 sw, std::int32_t bits) {
            if (isTrue(sw)) transfer.setScriptType(transfer.scriptType() | bits);
        };
        auto addBits2 = [&](Bool16 sw, std::int32_t bits) {
            if (isTrue(sw)) transfer.setScript2Type(transfer.script2Type() | bits);
        };
        const FormatOptionsObject& f = *formatOptions_;
        const AdvancedOptionsObject& a = *advancedOptions_;
        addBits(f.GenerateCreateCommand, flags::PrimaryObject);
        addBits(f.GenerateDropCommand, flags::Drops);
        transfer.setIncludeDependencies(isTrue(f.ScriptDependentObjects));
        addBits(f.IncludeHeaders, flags::IncludeHeaders);
        addBits2(f.IncludeExtendedProperties, flags2::ExtendedProperty);
        addBits2(f.ScriptOnly70Compatible, flags2::Only70);
        transfer.setIncludeUsers(isTrue(a.ScriptUsersRoles));
        transfer.setIncludeLogins(isTrue(a.ScriptLogins));
        addBits(a.ScriptObjectPermissions, flags::ObjectPermissions);
        addBits(a.ScriptTableIndexes, flags::Indexes);
        addBits2(a.ScriptTableFullTextIndexes, flags2::FullTextIndex);
        addBits(a.ScriptTableTriggers, flags::Triggers);
        addBits(a.ScriptTableConstraints, flags::DRI_AllConstraints | flags::DRIWithNoCheck);
    }
    transfer.setScriptDates(!isTrue(advancedOptions_->OmitScriptDates));
    if (transfer.scriptType() != 0) transfer.setScriptType(transfer.scriptType() | flags::OwnerQualify | flags::Bindings);

    // 8-10. Progress shares.
    raisePercentComplete(5);
    lastPercent_ = 5;
    dataWanted_ = isTrue(tableOptions_->ScriptData) && tables_->count() >= 1;
    const std::int16_t entries = dependencies_->list().count();
    transferShare_ = detail::transferShare(objectTotal_, entries);
    dataShare_ = 100 - transferShare_;

    // 11. The schema of everything handed over, in one call.
    const std::string databaseName = toUtf8(connection_->DatabaseName);
    {
        sqldmo::Database& database = oServer_->databases().item(databaseName);
        std::vector<sqldmo::script::ScriptPart> parts;
        std::string schema = database.scriptTransfer(transfer, 1, {}, script.splitting() ? &parts : nullptr);
        appendSchemaParts(script, schema, parts);
    }
    script.drainIfFull();

    // 12. Table data.
    if (dataWanted_) {
        TableDataContext context;
        context.server = oServer_.get();
        context.databaseName = databaseName;
        context.openRowConnection = rowConnectionOpener();
        context.includeColumnNames = isTrue(advancedOptions_->ScriptTableIncludeColumnNames);
        context.maxTypes = oServer_->versionMajor() >= 9 && !isTrue(formatOptions_->ScriptOnly70Compatible);
        context.only70 = isTrue(formatOptions_->ScriptOnly70Compatible);
        // A VALUES list of several rows needs SQL Server 2008; a script for 7.0 keeps one row.
        if (oServer_->versionMajor() >= 10 && context.maxTypes)
            context.rowsPerInsert = std::clamp<std::int32_t>(advancedOptions_->RowsPerInsert, 1, 1000);
        context.orderRows = isTrue(advancedOptions_->OrderRows);
        const bool headers = isTrue(formatOptions_->IncludeHeaders);
        const bool dates = !isTrue(advancedOptions_->OmitScriptDates);
        const std::int32_t base = lastPercent_;
        // What the script says of a table before its rows: found again (or not) by its data
        // section, which reports a table that is not there.
        struct Entry {
            std::string name;
            std::int64_t expected = 0;  // the catalogue's row count
            std::string rowFilter;
        };
        auto entry = [&](std::int16_t i) {
            Entry e;
            e.name = toUtf8(dependencies_->list().item(i));
            try {
                const sqldmo::Table table = oServer_->databases().item(databaseName).tables().item(e.name);
                e.expected = table.table().rowCount;
                e.rowFilter = rowFilterOf(table.owner(), table.name());
            } catch (const sqldmo::Error&) {
            }
            return e;
        };
        // With several jobs, workers read the tables ahead while this thread writes them in order.
        const std::int32_t jobs = std::clamp<std::int32_t>(advancedOptions_->Jobs, 1, 8);
        std::unique_ptr<ParallelTableData> parallel;
        if (jobs > 1 && entries > 1)
            parallel = std::make_unique<ParallelTableData>(
                static_cast<std::size_t>(entries), jobs,
                [&, context](std::size_t index) mutable {
                    const Entry e = entry(static_cast<std::int16_t>(index + 1));
                    context.rowFilter = e.rowFilter;
                    return planTableData(context, e.name);
                },
                context);
        for (std::int16_t i = 1; i <= entries; ++i) {
            checkCancel();
            const Entry e = entry(i);
            const std::string& name = e.name;
            raiseMessage("Scripting " + name + " data...");
            context.rowFilter = e.rowFilter;
            // Within the table: its rows done against the catalogue's row count, never past the
            // value the table ends at, and only raised when the percentage moves.
            const std::int64_t expected = e.expected;
            const std::int32_t tableEnd = tablePercent(base, i, entries);
            auto rowsDone = [&, i, expected, tableEnd](std::int64_t rows) {
                checkCancel();
                if (expected <= 0) return;
                const double done = (i - 1) + std::min(1.0, static_cast<double>(rows) / static_cast<double>(expected));
                std::int32_t p = roundHalfEven(base + (100.0 - base) * done / entries);
                if (p > tableEnd) p = tableEnd;
                if (p > lastRaised_) raisePercentComplete(p);
            };
            context.afterRow = [&](std::int64_t rows) {
                if ((rows & 0xFF) == 0) rowsDone(rows);
                else checkCancel();
            };
            script.beginPart("Data", dataPartName(name));
            if (headers) {
                // The name as comment text: a "*/" in it cannot end the comment early.
                std::string line = "/****** Object:  Table " + sqldmo::script::quote::commentText(name);
                if (!context.rowFilter.empty())
                    line += "    Rows: WHERE " + sqldmo::script::quote::commentText(context.rowFilter);
                if (dates) line += "    Script Date: " + stampText();
                script.append(line + " ******/\r\n");
            }
            if (parallel)
                parallel->appendSection(script, static_cast<std::size_t>(i - 1), rowsDone);
            else
                scriptTableData(script, context, name);
            script.drainIfFull();
            raisePercentComplete(std::max(tableEnd, lastRaised_));
        }
        parallel.reset();
        // Foreign keys regain their trust once every table holds its rows.
        std::vector<std::string> names;
        for (std::int16_t i = 1; i <= entries; ++i) names.push_back(toUtf8(dependencies_->list().item(i)));
        script.beginPart("Data", "ForeignKeyTrust");
        scriptForeignKeyTrust(script, context, names);
    }

    // 13. Done.
    raisePercentComplete(100);
}

}  // namespace korva::detail
