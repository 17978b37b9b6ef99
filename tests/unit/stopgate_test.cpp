// The popup's stop gate: a close asked for while a popup is still coming up
// must stop it, whatever the order of the two threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "watchdog/infowin/stopgate.h"

namespace {

using namespace InfoWin;

TEST(StopGate, AStartClearsTheStopOfEarlierPopupsButNotALaterClose) {
    RequestClose();  // the close that ended an earlier popup
    unsigned ticket = CloseTicket();
    EXPECT_TRUE(StartRunning(ticket));
    EXPECT_FALSE(StopRequested());

    // A slow start: the monitor gave up waiting and closed before the window came.
    RequestStop();
    ticket = CloseTicket();
    RequestClose();
    EXPECT_FALSE(StartRunning(ticket));
    EXPECT_TRUE(StopRequested());
}

TEST(StopGate, ACloseRacingTheStartAlwaysLeavesTheStopSet) {
    for (int round = 0; round < 2000; ++round) {
        const unsigned ticket = CloseTicket();
        std::atomic<int> ready{0};
        std::thread popup([&] {
            ++ready;
            while (ready.load() < 2) {
            }
            StartRunning(ticket);
        });
        ++ready;
        while (ready.load() < 2) {
        }
        RequestClose();
        popup.join();
        ASSERT_TRUE(StopRequested()) << "round " << round;
    }
}

}  // namespace
