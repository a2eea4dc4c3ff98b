// Paths a signal handler may still need to remove (temporary output files and folders): fixed
// slots, each free (0), being filled (1) or holding a path (2). A handler only reads slots that
// hold one, so claiming, releasing and visiting are all async-signal-safe.
#pragma once

#include <QByteArray>

#include <atomic>
#include <climits>
#include <cstring>

namespace tavil {

template <int Slots>
class TSignalSafePaths {
public:
    // The slot now holding `path`, or -1 when every slot is taken or the path is too long.
    int Claim(const QByteArray& path)
    {
        if (path.size() >= PATH_MAX) return -1;
        for (int i = 0; i < Slots; ++i) {
            int expected = 0;
            if (state_[i].compare_exchange_strong(expected, 1)) {
                std::memcpy(paths_[i], path.constData(), static_cast<std::size_t>(path.size()) + 1);
                state_[i].store(2);
                return i;
            }
        }
        return -1;
    }

    void Release(int slot)
    {
        if (slot >= 0) state_[slot].store(0);
    }

    // Calls `visit(path)` for each path held; `visit` must itself be async-signal-safe.
    template <class Visit>
    void ForEach(Visit&& visit) const noexcept
    {
        for (int i = 0; i < Slots; ++i)
            if (state_[i].load() == 2) visit(static_cast<const char*>(paths_[i]));
    }

private:
    char paths_[Slots][PATH_MAX] = {};
    std::atomic<int> state_[Slots] = {};
};

}  // namespace tavil
