// The descriptor link the transfer tests and benchmarks run over: a read takes what has arrived without
// waiting, and a cancel still interrupts exactly one read, whether that read waits or finds bytes.
#include <gtest/gtest.h>

#include "transfer/testing/FdLink.h"

namespace {

using qrt::transfer::ITransferLink;
using qrt::transfer::testing::FdLinkPair;

TEST(FdLink, ReadsWhatArrivedAndCancelsOneRead) {
    FdLinkPair links;
    BYTE buffer[16];
    const BYTE hello[] = {'h', 'e', 'l', 'l', 'o'};

    EXPECT_EQ(links.b->Read(buffer, sizeof buffer, 0), ITransferLink::ReadTimeout);
    ASSERT_EQ(links.a->Write(hello, sizeof hello), 5);
    EXPECT_EQ(links.b->Read(buffer, 3, 0), 3);
    EXPECT_EQ(links.b->Read(buffer, sizeof buffer, 1000), 2);
    EXPECT_EQ(buffer[1], 'o');

    // A cancel with bytes waiting: that read is cancelled, the next gets the bytes, and none after it
    // is cancelled again (it times out).
    ASSERT_EQ(links.a->Write(hello, sizeof hello), 5);
    links.b->Cancel();
    EXPECT_EQ(links.b->Read(buffer, sizeof buffer, 1000), ITransferLink::ReadCancelled);
    EXPECT_EQ(links.b->Read(buffer, sizeof buffer, 1000), 5);
    EXPECT_EQ(links.b->Read(buffer, sizeof buffer, 10), ITransferLink::ReadTimeout);

    // A cancel before a read that waits on an empty link.
    links.b->Cancel();
    EXPECT_EQ(links.b->Read(buffer, sizeof buffer, 60000), ITransferLink::ReadCancelled);
    EXPECT_EQ(links.b->Read(buffer, sizeof buffer, 0), ITransferLink::ReadTimeout);

    links.a->Close();
    EXPECT_EQ(links.b->Read(buffer, sizeof buffer, 1000), ITransferLink::ReadClosed);
}

} // namespace
