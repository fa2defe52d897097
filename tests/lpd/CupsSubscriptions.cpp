#include "CupsSubscriptions.h"

#include <cups/cups.h>

namespace qrt::test {
namespace {

// The cupsd's answer to the request (owned by the caller), or null.
ipp_t* Ask(unsigned short port, ipp_t* request) {
    http_t* http =
        httpConnect2("127.0.0.1", port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 10000, nullptr);
    // cupsDoRequest frees the request it sends, so the request is deleted here too, and callers
    // never delete it in either case.
    if (!http) {
        ippDelete(request);
        return nullptr;
    }
    ipp_t* response = cupsDoRequest(http, request, "/");
    httpClose(http);
    return response;
}

} // namespace

int MakeCupsSubscription(unsigned short port, const std::string& user, const std::vector<std::string>& events,
                         const std::string& printer, const std::string& userData) {
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_PRINTER_SUBSCRIPTIONS);
    const std::string uri = "ipp://localhost/" + (printer.empty() ? "" : "printers/" + printer);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, user.c_str());
    // These pointers refer into events, which therefore must outlive the ippAddStrings call that
    // copies them into the request.
    std::vector<const char*> names;
    for (const std::string& event : events)
        names.push_back(event.c_str());
    ippAddStrings(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-events",
                  static_cast<int>(names.size()), nullptr, names.data());
    ippAddString(request, IPP_TAG_SUBSCRIPTION, IPP_TAG_KEYWORD, "notify-pull-method", nullptr, "ippget");
    ippAddOctetString(request, IPP_TAG_SUBSCRIPTION, "notify-user-data", userData.data(),
                      static_cast<int>(userData.size()));
    ipp_t* response = Ask(port, request);
    int id = 0;
    // Status codes up to IPP_STATUS_OK_EVENTS_COMPLETE are the successful ones, so a failure, no
    // answer or a missing id leaves 0.
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE)
        if (ipp_attribute_t* made = ippFindAttribute(response, "notify-subscription-id", IPP_TAG_INTEGER))
            id = ippGetInteger(made, 0);
    ippDelete(response);
    return id;
}

std::string CupsUserName() {
    return cupsUser();
}

std::vector<int> CupsSubscriptionsOf(unsigned short port, const std::string& user) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_SUBSCRIPTIONS);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, "ipp://localhost/");
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, user.c_str());
    // Limits the answer to subscriptions owned by the requesting user.
    ippAddBoolean(request, IPP_TAG_OPERATION, "my-subscriptions", 1);
    ipp_t* response = Ask(port, request);
    std::vector<int> ids;
    for (ipp_attribute_t* found = ippFindAttribute(response, "notify-subscription-id", IPP_TAG_INTEGER);
         found; found = ippFindNextAttribute(response, "notify-subscription-id", IPP_TAG_INTEGER))
        ids.push_back(ippGetInteger(found, 0));
    ippDelete(response);
    return ids;
}

} // namespace qrt::test
