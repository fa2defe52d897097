// Attribute words of the page and of cells: the named tests, the last invisible/reverse bookkeeping,
// write-protect mode and marking.
#include <gtest/gtest.h>

#include "EngineTestSupport.h"

using qrt::test::Terminal;

TEST(CellAttributes, CombinationTestsCompareTheVisualBitsExactly) {
    Terminal t;
    CGenTePage* page = t.Page();
    page->m_dwCurAttr = 0x2F | TE_ATTR_ERASABLE;
    EXPECT_EQ(page->Is_CurAttr_RevUnderBlnkDimInv(), 1);
    EXPECT_EQ(page->Is_CurAttr_Dim(), 0);
    page->m_dwCurAttr = TE_ATTR_DIM | TE_ATTR_MARKED | TE_ATTR_ERASABLE;
    EXPECT_EQ(page->Is_CurAttr_Dim(), 1); // Marked and Erasable lie outside the compare mask
    EXPECT_EQ(page->Is_CurDim(), 0x20);   // the bit's value, not 1
    EXPECT_EQ(page->Is_CurBold(), 0);

    page->m_dwInUseAttr = 0x11;
    EXPECT_EQ(page->Is_InUseAttr_BoldRev(), 1);
    EXPECT_EQ(page->Is_InUseAttr_Rev(), 0);
    EXPECT_EQ(page->AttribsInUse(), 1);

    struct Case {
        DWORD word;
        int eqMarked;
    } marked[] = {{0x400, 1}, {0x400 | 0x2000, 1}, {0x480, 0}, {0x0, 0}};
    for (const Case& c : marked) {
        page->m_dwCurAttr = c.word;
        EXPECT_EQ(page->Is_CurEQMarked(), c.eqMarked) << std::hex << c.word;
    }
}

// The dim bit through every family that names it (the members are generated from one list per family).
TEST(CellAttributes, DimThroughEachFamily) {
    Terminal t;
    CGenTePage* page = t.Page();
    page->Set_InUse_Dim_On();
    page->Set_InUse_Reversed_On();
    EXPECT_EQ(page->Is_InUseAttr_DimRev(), 1);
    page->Set_InUse_Dim_Off();
    EXPECT_EQ(page->Is_InUseAttr_DimRev(), 0);
    EXPECT_EQ(page->m_dwInUseAttr & TE_ATTR_DIM, 0u);

    EXPECT_EQ(page->Is_Dim(2, 3), 0);
    page->Set_Dim_On(2, 3);
    page->Set_Reversed_On(2, 3);
    EXPECT_EQ(page->Is_Dim(2, 3), 1);
    page->Get_CurAttr(2, 3);
    EXPECT_EQ(page->Is_CurAttr_DimRev(), 1);
    page->Set_Dim_Off(2, 3);
    EXPECT_EQ(page->Is_Dim(2, 3), 0);
    EXPECT_EQ(page->Is_Reversed(2, 3), 1);
}

TEST(CellAttributes, LastInvisibleOrReverseFollowsTheLastSwitchedOn) {
    Terminal t;
    CGenTePage* page = t.Page();
    page->Set_InUse_Reversed_On();
    page->Set_InUse_Invisible_On();
    EXPECT_EQ(page->m_dwLastInvisibleReverse, 8u);
    page->Set_InUse_Invisible_Off();
    EXPECT_EQ(page->m_dwLastInvisibleReverse, 1u);
    page->Set_InUse_Reversed_Off();
    EXPECT_EQ(page->m_dwLastInvisibleReverse, 0u);

    page->SetCurrentAttribute(0x9);
    EXPECT_EQ(page->m_dwLastInvisibleReverse, 1u);
    page->SetCurrentAttribute(0x80);
    EXPECT_EQ(page->m_dwLastInvisibleReverse, 1u);
    EXPECT_EQ(page->m_dwInUseAttr, 0x80u);

    page->Set_Bit_On(2, 2, 0x9, 1);
    EXPECT_EQ(page->GetCharInfoEx(2, 2)->GetLastAttrInvisibleReverse(), 1u);
    page->Set_Bit_Off(2, 2, 0x1, 1);
    EXPECT_EQ(page->Get_Attribute(2, 2), 0x8u);
    EXPECT_EQ(page->GetCharInfoEx(2, 2)->GetLastAttrInvisibleReverse(), 1u);
}

TEST(CellAttributes, WriteProtectMergeCarriesOnlyASingleAttribute) {
    Terminal t;
    CGenTePage* page = t.Page();
    page->m_dwSavedInUseAttr = 0x4;
    page->m_dwInUseAttr = 0x20 | 0x80;
    page->MergeWProtectAttribsWithNonWProtectAttribs(0);
    EXPECT_EQ(page->m_dwWriteProtectAttr, 0x24u);

    page->m_dwInUseAttr = 0x21 | 0x80;
    page->MergeWProtectAttribsWithNonWProtectAttribs(0);
    EXPECT_EQ(page->m_dwWriteProtectAttr, 0x4u);

    page->m_dwWriteProtectAttr = 0x20;
    page->GetCurrentLineInfo(1)->SetAttr(3, 0x80);
    page->SetWriteProtectMode(1, 3, 1);
    EXPECT_EQ(page->Get_Attribute(1, 3), 0x20u);
    page->SetWriteProtectMode(1, 3, 0);
    EXPECT_EQ(page->Get_Attribute(1, 3), 0x80u);

    page->m_dwInUseAttr = 0x91;
    page->Set_InUse_To_WProtAttr(1);
    EXPECT_EQ(page->m_dwInUseAttr, 0x20u);
    EXPECT_EQ(page->m_dwNormalAttr, 0x91u);
    page->Set_InUse_To_NonWProtAttr(0);
    EXPECT_EQ(page->m_dwInUseAttr, 0x91u);
}

TEST(CellAttributes, MarkingAddressesTheLineStoreEvenOverTheStatusLine) {
    Terminal t;
    CGenTePage* page = t.Page();
    page->m_nReservedTop = 1;
    page->Set_Marked_On(0, 5);
    EXPECT_EQ(page->Is_Marked(0, 5), 1);
    EXPECT_EQ(page->GetStoreLine(0)->GetAttr(5) & TE_ATTR_MARKED, TE_ATTR_MARKED);
    EXPECT_EQ(page->m_StatusLines[0]->GetAttr(5), 0u);
    page->Set_Marked_Off(0, 5);
    EXPECT_EQ(page->Is_Marked(0, 5), 0);
}

TEST(CellAttributes, UrlAndVisualMarksOfCells) {
    Terminal t;
    CGenTePage* page = t.Page();
    CAttributeMap appearance;
    page->m_pURLAppearance = &appearance;
    page->Set_URL_On(1, 1);
    page->SetURLClickable(1, 1, 1);
    EXPECT_EQ(page->GetURLClickable(1, 1), 1);
    EXPECT_EQ(page->GetURLEditable(1, 1), 1);
    EXPECT_EQ(page->Get_Char_Mapping(1, 1), &appearance);
    page->Set_URL_Off(1, 1);
    EXPECT_EQ(page->GetURLClickable(1, 1), 0);
    EXPECT_EQ(page->Get_Char_Mapping(1, 1), t.data->GetAttributeMap(0));

    page->Set_Visual_On(2, 4, 0x5);
    page->Set_VAWriteOnce_On(2, 4);
    EXPECT_EQ(page->Is_Visual_On(2, 4), 1);
    EXPECT_EQ(page->Is_VAWriteOnce(2, 4), 1);
    page->Set_Visual_Off(2, 4);
    EXPECT_EQ(page->Is_Visual_On(2, 4), 0);
    EXPECT_EQ(page->Get_Visual_Attribute(2, 4), 0x5u);
}
