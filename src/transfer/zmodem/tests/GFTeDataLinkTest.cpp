// The link both transfer objects run their engines over: a write the connection cannot take now is
// tried again and arrives whole; a connection that failed for good fails the write.
#include "transfer/GFTeDataLink.h"
#include "transfer/testing/FdLink.h"
#include "transfer/testing/LinkComms.h"

#include "engine/CTeData.h"
#include "platform/Transport.h"

#include <gtest/gtest.h>

#include <string>

namespace qrt::transfer {
namespace {

using testing::FdLinkPair;
using testing::LinkComms;

std::string ReadAll(ITransferLink& link, size_t size) {
    std::string bytes;
    BYTE buffer[256];
    while (bytes.size() < size) {
        int n = link.Read(buffer, sizeof buffer, 5000);
        if (n <= 0)
            break;
        bytes.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(n));
    }
    return bytes;
}

TEST(GFTeDataLink, WriteRetriesWhileTheConnectionSaysTryAgain) {
    FdLinkPair pair;
    LinkComms comms(*pair.a);
    CTeData data;
    data.SetComms(&comms);
    GFTeDataLink link(&data);

    comms.writeRefusals = {TRANSPORT_ERROR_RETRY, TRANSPORT_ERROR_RETRY, TRANSPORT_ERROR_RETRY};
    const std::string text = "all of it";
    EXPECT_EQ(link.Write(reinterpret_cast<const BYTE*>(text.data()), text.size()),
              static_cast<int>(text.size()));
    EXPECT_TRUE(comms.writeRefusals.empty());
    EXPECT_EQ(ReadAll(*pair.b, text.size()), text);

    // An old "try again" in the slot does not make a lost connection look like a busy one.
    qrtSetErrorValue(0, TRANSPORT_ERROR_RETRY);
    comms.writeRefusals = {TRANSPORT_ERROR_LOST};
    EXPECT_EQ(link.Write(reinterpret_cast<const BYTE*>(text.data()), text.size()), -1);
    data.SetComms(nullptr);
}

} // namespace
} // namespace qrt::transfer
