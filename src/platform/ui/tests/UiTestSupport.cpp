// The shared resource table of the windowing layer's test executable.
#include "platform/ui/tests/UiTestSupport.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include <QCoreApplication>

#include "support/TestSupport.h"

namespace {

// The pointers in `resources` refer into both vectors, so they are valid only until the next
// addition.
struct Table {
    std::vector<ResourceEntry> entries;
    std::vector<ResourceString> strings;
    ModuleResources resources{};
};

// A function-local static is built on first use, so the `QRT_TEST_RESOURCES` initializers of any
// test file can reach it, whatever order they run in.
Table& TheTable() {
    static Table table;
    return table;
}

} // namespace

bool AddTestResources(const ResourceEntry* entries, std::size_t entryCount, const ResourceString* strings,
                      std::size_t stringCount) {
    Table& table = TheTable();
    table.entries.insert(table.entries.end(), entries, entries + entryCount);
    if (strings)
        table.strings.insert(table.strings.end(), strings, strings + stringCount);
    // The whole string list is re-sorted by id, so strings from separate calls interleave in id
    // order.
    std::sort(table.strings.begin(), table.strings.end(),
              [](const ResourceString& a, const ResourceString& b) { return a.id < b.id; });
    // Rebuilt after every insert, because growing a vector may move its data.
    table.resources = ModuleResources{table.strings.data(), table.strings.size(), table.entries.data(),
                                      table.entries.size()};
    return RegisterModuleResources(&table, &table.resources);
}

bool PumpUntil(const std::function<bool()>& done) {
    const auto deadline = qrt::test::Deadline(10000);
    // Each `processEvents` call returns within about 20 ms, so the deadline is checked at least
    // that often.
    while (!done() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}
