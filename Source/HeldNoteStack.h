#pragma once

#include <array>
#include <cstddef>

// Keys held down in Mono and Legato, oldest first, each at most once. The newest
// key sounds; when full, a new key pushes out the oldest.
struct HeldNoteStack
{
    static constexpr int capacity = 32;

    std::array<int, capacity> notes {};
    int count = 0;

    void push (int note) noexcept
    {
        remove (note);

        if (count == capacity)
        {
            for (int i = 1; i < capacity; ++i)
                notes[(std::size_t) i - 1] = notes[(std::size_t) i];

            notes[capacity - 1] = note;
            return;
        }

        notes[(std::size_t) count++] = note;
    }

    void remove (int note) noexcept
    {
        int kept = 0;

        for (int i = 0; i < count; ++i)
            if (notes[(std::size_t) i] != note)
                notes[(std::size_t) kept++] = notes[(std::size_t) i];

        count = kept;
    }

    void clear() noexcept { count = 0; }
    bool isEmpty() const noexcept { return count == 0; }
    int newest() const noexcept { return notes[(std::size_t) count - 1]; }
};
