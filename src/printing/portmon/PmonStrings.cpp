// The string table of the port monitor, sorted by number.
#include "printing/portmon/PmonStrings.h"

#include <algorithm>
#include <iterator>

namespace {

// One string-table row: a string number and its text.
struct Entry {
    UINT id;
    const char* text;
};

// The numbers leave gaps (28, 36, 37 and 42 are absent), so the lookup searches the table and
// never indexes it by number.
constexpr Entry kStrings[] = {
    {24, "Are you sure you want to remove remote printer '%s' ?"},
    {25, "Delete"},
    {26, "You do not have the access level needed to carry out this operation."},
    {27, "Add Remote Printer Port"},
    {29, "Configure Remote Printer Port"},
    {30, "An error occurred while trying to add the new remote printer."},
    {31, "An error occurred while trying to configure the remote printer."},
    {32, "An error occurred while trying to delete the remote printer."},
    {33, "Delete Remote Printer Port"},
    {34, "An error occurred while trying to send the print job to the remote printer.\nCheck that you have "
         "access to the specified host and print queue."},
    {35, "Printing Error"},
    {38, "Quorbis Harlow Remote Printer Port"},
    {39, "Quorbis 2007 Remote Printer Port"},
    {40, "Remote Printer Port (%1)"},
    {41, "Quorbis Harlow Remote Print Client"},
    {43, "Quorbis 2007 Remote Print Client"},
};

// Adding a row out of order fails the build instead of breaking the binary search. Equal numbers
// still pass this check, and then the search returns the first of them.
static_assert(std::is_sorted(std::begin(kStrings), std::end(kStrings),
                             [](const Entry& a, const Entry& b) { return a.id < b.id; }));

} // namespace

CString PmonString(UINT id) {
    // lower_bound gives the first row whose number is at least the one wanted. For example, 28
    // lands on the row for 29.
    auto found = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                  [](const Entry& entry, UINT wanted) { return entry.id < wanted; });
    // The number must match exactly. A gap such as 28, or a number beyond 43, yields an empty
    // string.
    return found != std::end(kStrings) && found->id == id ? found->text : "";
}
