// Blocks the frame pool cannot size-class come back from the recycling upstream instead of the
// heap, each to a request it can hold.

#include <gtest/gtest.h>

#include <boost/container/pmr/global_resource.hpp>

#include "CountingResource.h"
#include "renderer/pipeline/render-graph/execution/RecyclingResource.h"

namespace ox::render {
namespace {

TEST(RecyclingResource, FreedBlocksServeLaterRequestsTheyCanHold) {
    test::CountingResource heap(boost::container::pmr::new_delete_resource());
    {
        RecyclingResource recycling(&heap);
        void *big = recycling.allocate(8000, 8);
        void *small = recycling.allocate(5000, 8);
        recycling.deallocate(big, 8000, 8);
        recycling.deallocate(small, 5000, 8);
        EXPECT_EQ(heap.allocations, 2U);

        // The smallest block that holds the request is taken; a request neither holds goes on.
        EXPECT_EQ(recycling.allocate(4500, 8), small);
        EXPECT_EQ(recycling.allocate(6000, 8), big);
        void *bigger = recycling.allocate(9000, 8);
        EXPECT_EQ(heap.allocations, 3U);

        // A block lent for less returns with its own size: it still serves its full size.
        recycling.deallocate(big, 6000, 8);
        EXPECT_EQ(recycling.allocate(8000, 8), big);
        recycling.deallocate(big, 8000, 8);
        recycling.deallocate(small, 4500, 8);
        recycling.deallocate(bigger, 9000, 8);
        EXPECT_EQ(recycling.keptBlocks(), 3U);
        EXPECT_EQ(heap.live, 3U);
    }
    EXPECT_EQ(heap.live, 0U); // all of it goes back when the resource ends
}

} // namespace
} // namespace ox::render
