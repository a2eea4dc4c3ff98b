// Data sections read by worker threads, taken in table order.
#include "component/ParallelTableData.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "component/ComError.h"
#include "sqldmo/Cancel.h"

namespace korva::detail {
namespace {

// Workers hand their text over in pieces of this size: small enough that the section being
// taken streams, large enough that the lock is rarely taken.
constexpr std::size_t kPiece = std::size_t(64) << 10;
// What the calling thread reads back from a temporary file at a time.
constexpr std::size_t kReadBack = std::size_t(1) << 20;
constexpr auto kTick = std::chrono::milliseconds(100);

// An unnamed file in $TMPDIR (else /tmp): it goes with its descriptor, whatever ends the run.
int unnamedTemporaryFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/tavil-rows-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0)
        throw ComError(status::Fail, "_ScriptTableData",
                       "A temporary file for table data could not be made in " + path.substr(0, path.rfind('/')) +
                           ": " + std::strerror(errno) + ".");
    ::unlink(path.c_str());
    return fd;
}

[[noreturn]] void fileFailed(const char* what) {
    throw ComError(status::Fail, "_ScriptTableData",
                   std::string("The temporary file of table data could not be ") + what + ": " + std::strerror(errno) + ".");
}

}  // namespace

// One table: its plan, and its text between the worker that writes it and the calling thread.
// Text goes to memory while the file holds nothing unread and memory is under the bound, else to
// the file; memory is taken first. So every byte in memory precedes every byte in the file.
struct ParallelTableData::Slot {
    TableDataPlan plan;
    std::deque<std::string> memory;
    std::size_t memoryBytes = 0;
    int fd = -1;
    std::uint64_t fileWritten = 0, fileRead = 0;
    bool finished = false;
    std::exception_ptr error;
    std::atomic<std::int64_t> rows{0};

    ~Slot() {
        if (fd >= 0) ::close(fd);
    }
};

ParallelTableData::ParallelTableData(std::size_t count, int jobs, Planner plan, const TableDataContext& context,
                                     std::size_t memoryPerTable)
    : count_(count),
      window_(2 * static_cast<std::size_t>(std::max(jobs, 1))),
      memoryPerTable_(memoryPerTable),
      plan_(std::move(plan)),
      context_(context),
      failedAt_(count) {
    context_.afterRow = nullptr;
    slots_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) slots_.push_back(std::make_unique<Slot>());
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), count);
    running_ = workers;
    try {
        for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            running_ -= workers - workers_.size();
        }
        stopAll();
        throw;
    }
}

ParallelTableData::~ParallelTableData() { stopAll(); }

void ParallelTableData::stopAll() noexcept {
    {
        std::lock_guard lock(mutex_);
        stop_.store(true);
    }
    workReady_.notify_all();
    // A worker may be logging in: the wake-up cuts that short, and is repeated for a login begun
    // after the flag was set.
    std::unique_lock lock(mutex_);
    while (running_ > 0) {
        lock.unlock();
        sqldmo::wakeCancelled(&stop_);
        lock.lock();
        dataReady_.wait_for(lock, kTick, [&] { return running_ == 0; });
    }
    lock.unlock();
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
}

std::uint64_t ParallelTableData::spilledBytes() const {
    std::lock_guard lock(mutex_);
    return spilled_;
}

void ParallelTableData::planUpTo(std::size_t end) {
    end = std::min(end, count_);
    while (planned_ < end) {
        Slot& slot = *slots_[planned_];
        try {
            slot.plan = plan_(planned_);
        } catch (...) {
            std::lock_guard lock(mutex_);
            slot.error = std::current_exception();
            slot.finished = true;
            lowerFailedAt(planned_);
        }
        {
            std::lock_guard lock(mutex_);
            ++planned_;
        }
        workReady_.notify_one();
    }
}

void ParallelTableData::lowerFailedAt(std::size_t index) {
    std::size_t at = failedAt_.load();
    while (index < at && !failedAt_.compare_exchange_weak(at, index)) {
    }
}

void ParallelTableData::keep(Slot& slot, std::string_view text) {
    if (slot.fileRead == slot.fileWritten && slot.memoryBytes + text.size() <= memoryPerTable_) {
        slot.memory.emplace_back(text);
        slot.memoryBytes += text.size();
        return;
    }
    if (slot.fd < 0) slot.fd = unnamedTemporaryFile();
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(slot.fd, text.data() + done, text.size() - done,
                                   static_cast<off_t>(slot.fileWritten + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fileFailed("written");
        done += static_cast<std::size_t>(n);
    }
    slot.fileWritten += text.size();
    spilled_ += text.size();
}

void ParallelTableData::work() {
    // The connections this thread opens watch the reader's flag.
    sqldmo::CancelScope scope(&stop_);
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock lock(mutex_);
            workReady_.wait(lock, [&] { return stop_.load() || next_ >= count_ || next_ < planned_; });
            if (stop_.load() || next_ >= count_ || next_ > failedAt_.load()) break;
            index = next_++;
            if (slots_[index]->finished) continue;  // its plan failed
        }
        read(*slots_[index], index);
    }
    std::lock_guard lock(mutex_);
    --running_;
    dataReady_.notify_all();
}

void ParallelTableData::read(Slot& slot, std::size_t index) {
    std::exception_ptr error;
    try {
        ScriptBuffer out;
        out.setDrain(
            [&](std::string_view text) {
                {
                    std::lock_guard lock(mutex_);
                    keep(slot, text);
                }
                dataReady_.notify_all();
            },
            kPiece);
        TableDataContext context = context_;
        context.afterRow = [&](std::int64_t rows) {
            // Stopped, or a table before this one failed: these rows are never taken.
            if (stop_.load(std::memory_order_relaxed) || failedAt_.load(std::memory_order_relaxed) < index)
                throw ComError(errors::Cancelled, "_ScriptTableData", "Cancelled.");
            slot.rows.store(rows, std::memory_order_relaxed);
        };
        writeTableData(out, slot.plan, context);
        out.drain();
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        slot.finished = true;
        slot.error = error;
        if (error) lowerFailedAt(index);
    }
    dataReady_.notify_all();
}

void ParallelTableData::appendSection(ScriptBuffer& out, std::size_t index,
                                      const std::function<void(std::int64_t rows)>& progress) {
    planUpTo(index + window_);
    Slot& slot = *slots_[index];
    const std::size_t start = out.size();
    std::string piece;
    for (;;) {
        std::unique_lock lock(mutex_);
        if (!slot.memory.empty()) {
            piece = std::move(slot.memory.front());
            slot.memory.pop_front();
            slot.memoryBytes -= piece.size();
            lock.unlock();
            out.append(piece);
        } else if (slot.fileRead < slot.fileWritten) {
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBack, slot.fileWritten - slot.fileRead));
            char* into = out.tail(n);
            std::size_t done = 0;
            while (done < n) {
                const ssize_t r = ::pread(slot.fd, into + done, n - done, static_cast<off_t>(slot.fileRead + done));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) fileFailed("read");
                done += static_cast<std::size_t>(r);
            }
            slot.fileRead += n;
            if (slot.fileRead == slot.fileWritten) {
                // All read back: the file starts over, so it holds at most what waits unread.
                slot.fileRead = slot.fileWritten = 0;
                if (::ftruncate(slot.fd, 0) != 0) fileFailed("emptied");
            }
            lock.unlock();
            out.commit(n);
        } else if (slot.finished) {
            std::exception_ptr error = slot.error;
            lock.unlock();
            if (error) {
                out.truncate(start);
                std::rethrow_exception(error);
            }
            break;
        } else {
            dataReady_.wait_for(lock, kTick);
            lock.unlock();
            progress(slot.rows.load(std::memory_order_relaxed));
            continue;
        }
        out.drainIfFull();
        progress(slot.rows.load(std::memory_order_relaxed));
    }
    // The table is taken: what it held goes, and a worker may read one more table ahead.
    {
        std::lock_guard lock(mutex_);
        if (slot.fd >= 0) ::close(slot.fd);
        slot.fd = -1;
        slot.plan = TableDataPlan();
    }
    planUpTo(index + 1 + window_);
}

}  // namespace korva::detail
