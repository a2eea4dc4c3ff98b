// Reading the data of many tables with 1, 2 and 4 jobs (row connections read at once) over the
// in-process TDS test server: seconds, script megabytes per second and the ratio to one job.
//
//   korva_jobs_bench [--tables N] [--rows N] [--delay-us U] [--jobs LIST]
//
// The server runs in this process and shares its cores with the component, so each job count is
// measured twice: as fast as the server answers, and with every ~64 KiB batch of rows held back
// U microseconds (default 5000), standing for the network and the server's disk, which is what
// reading at once overlaps. Every run's script must be the bytes of the one-job run (compared by
// a hash); the bench says so when it is not. The peak is the whole process's (the server's
// threads too), above its resident size when the run began.
#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/ProcessInfo.h"
#include "component/KorvaInterface.h"
#include "tests/tdsserver/Fixtures.h"
#include "tests/tdsserver/TestServer.h"

namespace {

using Clock = std::chrono::steady_clock;

using benchinfo::executableFolder;
using benchinfo::statusKiB;

std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Counts and hashes what the component streams, and keeps nothing.
class HashingSink final : public korva::IScriptSink {
public:
    korva::HResult Write(const char* utf8, std::size_t size) override {
        for (std::size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<unsigned char>(utf8[i])) * 1099511628211ull;
        bytes += size;
        return korva::status::Ok;
    }
    std::uint64_t hash = 14695981039346656037ull;
    std::size_t bytes = 0;
};

struct Run {
    bool ok = false;
    double seconds = 0;
    std::size_t bytes = 0;
    std::uint64_t hash = 0;
    long peakKiB = 0;  // the process's peak resident size during the run, above its size before
    std::string error;
};

struct Component {
    korva::CreateObjectFn create = nullptr;
    korva::GetErrorInfoFn errorInfo = nullptr;
};

std::string errorText(const Component& k, const char* what) {
    korva::ErrorInfo info;
    std::string text = what;
    if (k.errorInfo(&info) == korva::status::Ok) {
        text += ": ";
        for (char16_t c : info.Description) text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    return text;
}

Run script(const Component& k, const std::string& server, int tables, int jobs) {
    Run r;
    void* object = nullptr;
    if (korva::failed(k.create(&korva::ids::CLSID_Scripter, &korva::ids::IID_Scripter, &object))) {
        r.error = errorText(k, "create");
        return r;
    }
    auto* s = static_cast<korva::IScripter*>(object);
    korva::IConnection* connection = nullptr;
    korva::ITableOptions* table = nullptr;
    korva::IAdvancedOptions* advanced = nullptr;
    korva::IDependencies* dependencies = nullptr;
    korva::ISettings* settings = nullptr;
    s->get_Connection(&connection);
    s->get_TableOptions(&table);
    s->get_AdvancedOptions(&advanced);
    s->get_Dependencies(&dependencies);
    s->get_Settings(&settings);
    settings->put_LoginTimeout(10);
    settings->put_QueryTimeout(0);
    connection->put_ServerName(u16(server));
    connection->put_WindowsAuthentication(korva::False);
    connection->put_DatabaseName(u"Jobs");
    connection->put_Username(u"sa");
    connection->put_Password(u"secret");
    table->put_ScriptData(korva::True);
    advanced->put_OmitScriptDates(korva::True);
    advanced->put_Jobs(jobs);
    for (int i = 1; i <= tables; ++i) {
        const std::string name = "Rows" + std::to_string(i);
        s->AddTable(u"dbo", u16(name));
        dependencies->Add(u16("[dbo].[" + name + "]"));
    }
    if (korva::failed(s->EstablishConnection())) {
        r.error = errorText(k, "EstablishConnection");
    } else {
        HashingSink sink;
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";  // resets VmHWM to the current resident size
        }
        const long base = statusKiB("VmRSS:");
        const auto start = Clock::now();
        if (korva::failed(s->GenerateScriptTo(&sink))) {
            r.error = errorText(k, "GenerateScriptTo");
        } else {
            r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
            r.bytes = sink.bytes;
            r.hash = sink.hash;
            r.peakKiB = statusKiB("VmHWM:") - base;
            r.ok = true;
        }
        s->CloseConnection();
    }
    s->Release();
    return r;
}

std::vector<int> parseList(const std::string& text) {
    std::vector<int> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(',', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(std::atoi(text.substr(at, end - at).c_str()));
        at = end + 1;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    int tables = 24;
    long long rows = 20000;
    long long delayUs = 5000;
    std::vector<int> jobsList = {1, 2, 4};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::puts("Usage: korva_jobs_bench [--tables N] [--rows N] [--delay-us U] [--jobs LIST]\n"
                      "Scripts the data of N tables (default 24) of N rows (default 20000) over the in-process TDS\n"
                      "test server with each job count of LIST (default 1,2,4), without and with a delay of U\n"
                      "microseconds (default 5000) before each ~64 KiB batch of rows.");
            return 0;
        }
        if (a == "--tables" && i + 1 < argc) tables = std::atoi(argv[++i]);
        else if (a == "--rows" && i + 1 < argc) rows = std::atoll(argv[++i]);
        else if (a == "--delay-us" && i + 1 < argc) delayUs = std::atoll(argv[++i]);
        else if (a == "--jobs" && i + 1 < argc) jobsList = parseList(argv[++i]);
        else {
            std::fprintf(stderr, "korva_jobs_bench: unknown option %s (see --help)\n", a.c_str());
            return 2;
        }
    }
    // One job comes first: the other runs are measured against it.
    std::erase(jobsList, 1);
    std::vector<int> counts = {1};
    for (int jobs : jobsList) counts.push_back(jobs);

    const std::string library = executableFolder() + "/" + korva::kLibraryName;
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "dlopen %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    Component k;
    k.create = reinterpret_cast<korva::CreateObjectFn>(dlsym(handle, korva::kCreateObject));
    k.errorInfo = reinterpret_cast<korva::GetErrorInfoFn>(dlsym(handle, korva::kGetErrorInfo));

    auto data = tdstest::richFixture();
    tdstest::addBenchTables(*data, tables, rows);
    tdstest::ServerOptions options;
    options.data = data;
    options.lifetime = std::chrono::seconds(3600);
    tdstest::TestServer server(options);
    server.start();

    std::printf("Data of %d tables of %lld rows over the in-process TDS test server (%ld cores online)\n", tables, rows,
                sysconf(_SC_NPROCESSORS_ONLN));
    int status = 0;
    for (const long long delay : {0LL, delayUs}) {
        tdstest::Faults f;
        f.rowBatchDelay = std::chrono::microseconds(delay);
        server.setFaults(f);
        if (delay == 0) std::printf("\nNo delay:\n");
        else std::printf("\n%lld us before each ~64 KiB batch of rows:\n", delay);
        Run one;
        for (const int jobs : counts) {
            const Run r = script(k, server.address(), tables, jobs);
            if (!r.ok) {
                std::printf("  jobs %d: failed: %s\n", jobs, r.error.c_str());
                status = 1;
                continue;
            }
            if (jobs == 1) one = r;
            const bool same = one.ok && r.hash == one.hash && r.bytes == one.bytes;
            std::printf("  jobs %d : %7.3f s  %7.1f MB/s  (%zu bytes)  %5.2fx of one job  peak +%ld KiB%s\n", jobs,
                        r.seconds, static_cast<double>(r.bytes) / 1e6 / r.seconds, r.bytes,
                        one.ok ? one.seconds / r.seconds : 0.0, r.peakKiB, same ? "" : "  SCRIPT DIFFERS FROM ONE JOB");
            if (!same) status = 1;
        }
    }
    server.stop();
    return status;
}
