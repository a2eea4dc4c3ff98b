// The data sections of several tables read at once, each on a row connection of its own, by
// worker threads; the calling thread takes the sections in table order, so the script's bytes are
// those of reading the tables one after another.
//
// The section the calling thread waits for streams through as its rows arrive. Sections read
// ahead of it wait in memory up to a bound per table, and beyond it in an unnamed temporary file,
// so memory stays flat whatever the size of a table. Workers read at most a window of tables
// (twice the number of jobs) past the one being taken.
//
// A table that fails holds its error until the calling thread reaches it: the run then fails with
// the error of the first failing table in order, as it would reading one table at a time. No
// table after a failed one is started, and those being read stop. The destructor stops every
// worker (their connections watch a flag of the reader's, see sqldmo/Cancel.h) and joins them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "component/ScriptBuffer.h"
#include "component/TableData.h"

namespace korva::detail {

class ParallelTableData {
public:
    static constexpr std::size_t kMemoryPerTable = std::size_t(4) << 20;

    // Plans table i (0-based) on the calling thread; may throw, and that is table i's error.
    using Planner = std::function<TableDataPlan(std::size_t index)>;

    // `count` tables read by `jobs` workers. `context` is copied to the workers: its
    // openRowConnection must be callable from any thread; its afterRow is not used.
    ParallelTableData(std::size_t count, int jobs, Planner plan, const TableDataContext& context,
                      std::size_t memoryPerTable = kMemoryPerTable);
    ~ParallelTableData();
    ParallelTableData(const ParallelTableData&) = delete;
    ParallelTableData& operator=(const ParallelTableData&) = delete;

    // Appends the data section of table `index` to `out` as it arrives; tables are taken in
    // order 0, 1, ... `progress` is called on the calling thread with the rows of the table
    // written so far, at least ten times a second while it waits; it may throw to stop. Throws
    // the table's error as writeTableData would, with nothing of the section left in `out`
    // unless `out` drained part of it.
    void appendSection(ScriptBuffer& out, std::size_t index, const std::function<void(std::int64_t rows)>& progress);

    // Bytes that went through temporary files so far.
    std::uint64_t spilledBytes() const;

private:
    struct Slot;

    void stopAll() noexcept;
    void planUpTo(std::size_t end);
    void lowerFailedAt(std::size_t index);
    void work();
    void read(Slot& slot, std::size_t index);
    void keep(Slot& slot, std::string_view text);  // under mutex_

    const std::size_t count_;
    const std::size_t window_;
    const std::size_t memoryPerTable_;
    Planner plan_;
    TableDataContext context_;
    std::vector<std::unique_ptr<Slot>> slots_;

    mutable std::mutex mutex_;
    std::condition_variable workReady_;  // workers: a table planned, or stop
    std::condition_variable dataReady_;  // the calling thread: bytes, an end, or a worker gone
    std::size_t planned_ = 0;            // tables planned (the calling thread)
    std::size_t next_ = 0;               // the next table a worker takes
    std::size_t running_ = 0;            // workers not yet returned
    std::uint64_t spilled_ = 0;
    std::atomic<std::size_t> failedAt_;  // the first table known to have failed, or count_
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

}  // namespace korva::detail
