#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

TEST (AllocationCounter, CountsOnlyWhileAliveAndOnlyThisThread)
{
    int counted = 0;
    {
        ScopedAllocationCounter counter;
        auto a = std::make_unique<int> (1);
        auto b = std::make_unique<double[]> (16);
        counted = counter.allocations();
    }
    EXPECT_EQ (counted, 2);

    ScopedAllocationCounter counter;
    std::thread ([]
                 {
                     for (int i = 0; i < 10; ++i)
                         auto elsewhere = std::make_unique<int> (i);
                 }).join();
    EXPECT_LE (counter.allocations(), 1); // std::thread's own state is allocated here, the other thread's ints are not counted
}
