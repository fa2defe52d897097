// List column layouts: their defaults, moves, the stored registry value and values that do not fit.
#include <gtest/gtest.h>

#include "platform/CException.h"
#include "utils/CColumnInfo.h"

#include "RegistryFixture.h"

namespace {

const char* const kKey = "Software\\Tests\\Columns";
const UINT kAll[] = {10, 20, 30, 0};
const UINT kWidths[] = {100, 50, 70};
const UINT kDefault[] = {20, 10, 0};

std::vector<UINT> Shown(const CColumnInfo& info) {
    std::vector<UINT> ids;
    for (int i = 0; i < info.GetColumnCount(); ++i)
        ids.push_back(info.ColumnIDFromPosition(i));
    return ids;
}

std::string Words(std::initializer_list<DWORD> words) {
    std::string bytes;
    for (DWORD w : words)
        bytes.append(reinterpret_cast<const char*>(&w), 4);
    return bytes;
}

class ColumnInfo : public ::testing::Test {
protected:
    void TearDown() override { qrt::test::DeleteTree(HKEY_CURRENT_USER, kKey); }
};

TEST_F(ColumnInfo, DefaultsMovesAndLookUps) {
    CColumnInfo info(kAll, kWidths, kKey, "Missing", kDefault);
    EXPECT_EQ(Shown(info), (std::vector<UINT>{20, 10}));
    EXPECT_EQ(info.GetSortColumnID(), 20u);
    EXPECT_TRUE(info.IsSortAscending());
    EXPECT_EQ(info.GetTotalColumnCount(), 3);
    EXPECT_EQ(info.ColumnSizeFromPosition(0), 50u);
    EXPECT_EQ(info.GetPositionFromColumnID(30), -1);
    EXPECT_EQ(info.GetTotalPositionFromColumnID(30), 2);
    EXPECT_EQ(info.GetTotalPositionFromColumnID(99), -1);

    const struct {
        int from, to;
        std::vector<UINT> after;
    } moves[] = {{0, 2, {20, 10, 30}}, {2, 0, {30, 10, 20}}, {1, 3, {10, 30, 20}}, {1, 1, {10, 20, 30}}};
    const UINT three[] = {10, 20, 30, 0};
    for (const auto& m : moves) {
        info.SetColumns(three);
        info.MoveColumn(m.from, m.to);
        EXPECT_EQ(Shown(info), m.after) << m.from << " to " << m.to;
    }
    EXPECT_THROW(info.MoveColumn(3, 0), CInvalidArgException);
    EXPECT_THROW(info.ColumnIDFromPosition(-1), CInvalidArgException);
    EXPECT_THROW(info.GetTotalColumn(3), CInvalidArgException);
}

TEST_F(ColumnInfo, TheLayoutIsOneBinaryValue) {
    const UINT all[] = {10, 20, 0};
    const UINT widths[] = {100, 50};
    CColumnInfo info(all, widths, nullptr, nullptr, kDefault);
    info.SetSortInfo(20, FALSE);
    info.WriteToRegistry(kKey, "Layout");
    DWORD type = 0;
    EXPECT_EQ(qrt::test::ValueBytes(HKEY_CURRENT_USER, kKey, "Layout", &type),
              Words({2, 100, 50, 2, 20, 10, 20, 0}));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));

    CColumnInfo back(all, nullptr, kKey, "Layout", nullptr);
    EXPECT_EQ(Shown(back), (std::vector<UINT>{20, 10}));
    EXPECT_EQ(back.ColumnSizeFromPosition(1), 100u);
    EXPECT_EQ(back.GetSortColumnID(), 20u);
    EXPECT_FALSE(back.IsSortAscending());
}

TEST_F(ColumnInfo, StoredValuesWhoseCountsDoNotFitAreRefused) {
    const struct {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"empty", ""},
        {"widths past the end", Words({9, 1, 0, 0, 0})},
        {"shown past the end", Words({1, 5, 7, 20, 0, 0})},
        {"shown short of the end", Words({1, 5, 0, 20, 0, 0})},
        {"ragged", Words({0, 0, 0, 0}) + "x"},
    };
    for (const auto& r : refused) {
        qrt::test::PutValue(HKEY_CURRENT_USER, kKey, "Layout", REG_BINARY, r.bytes);
        CColumnInfo info(kAll, kWidths, kKey, "Layout", kDefault);
        EXPECT_EQ(Shown(info), (std::vector<UINT>{20, 10})) << r.what;
        EXPECT_FALSE(info.ReadFromRegistry(kKey, "Layout")) << r.what;
    }
}

} // namespace
