// Subscriptions at a test's cupsd as another client makes them (libcups's own header clashes with the
// platform's socket declarations, so the tests reach it through here).
#pragma once

#include <string>
#include <vector>

namespace qrt::test {

// A pulled subscription of the user's at the cupsd on the loopback port, for the events, for the printer
// (empty: for the server), with the user data: its number, or 0.
int MakeCupsSubscription(unsigned short port, const std::string& user, const std::vector<std::string>& events,
                         const std::string& printer, const std::string& userData);
// The user this process's requests to CUPS name.
std::string CupsUserName();
// The numbers of the user's subscriptions at the cupsd.
std::vector<int> CupsSubscriptionsOf(unsigned short port, const std::string& user);

} // namespace qrt::test
