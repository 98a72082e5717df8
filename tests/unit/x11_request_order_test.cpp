// An event told from the X11 client's requests by their numbers: the exposure a whole put has
// painted is dropped, one that came after is painted again, however long the run has been.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/x11/request_order.h"

namespace {

TEST(X11RequestOrder, AnEventIsBeforeARequestOnlyWhenTheServerHadNotHandledIt) {
    const struct {
        const char* what;
        uint32_t event;
        uint32_t request;
        bool before;
    } cases[] = {
        {"the request's own number: handled", 100, 100, false},
        {"one request earlier", 99, 100, true},
        {"one request later", 101, 100, false},
        // 40000 requests are about half an hour of frames: the server's 16 bits have wrapped.
        {"40000 requests after the put", 40100, 100, false},
        {"40000 requests before the put", 100, 40100, true},
        {"70000 requests after the put", 70100, 100, false},
        {"after, across the library's wrap", 5, 0xFFFFFFF0u, false},
        {"before, across the library's wrap", 0xFFFFFFF0u, 5, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CameBefore(c.event, c.request), c.before) << c.what;
    }
}

}  // namespace
