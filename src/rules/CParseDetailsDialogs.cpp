// The rules document's settings dialogs: the definable tokens and the default appearances (the document
// itself, with its reading and writing, is in the utility library's core).
#include "rules/CParseDetails.h"

#include "rules/CdlgDefinableTokenList.h"
#include "rules/CdlgFaceliftingDefaults.h"

BOOL CParseDetails::ConfigureDefinableTokensList() {
    CdlgDefinableTokenList dialog(nullptr);
    return dialog.DoModal(DefinableTokens.data(), kDefinableTokenCount, IfSystemWide) == IDOK;
}

BOOL CParseDetails::ConfigureDefaultAppearances(CWnd* parent, const HFONT* fonts,
                                                const CParseDetails* systemDocument) {
    CdlgFaceliftingDefaults dialog(parent, fonts);
    dialog.m_bOverride = OverrideDefaultAppearance;
    dialog.m_bSystemWideMode = IfSystemWide || !systemDocument;
    for (int kind = 0; kind < kDefaultAppearanceCount; ++kind) {
        dialog.m_appearances[kind] = DefaultAppearance[static_cast<std::size_t>(kind)];
        if (!dialog.m_bSystemWideMode)
            dialog.m_systemAppearances[kind] =
                systemDocument->DefaultAppearance[static_cast<std::size_t>(kind)];
    }
    if (dialog.DoModal() != IDOK)
        return FALSE;
    OverrideDefaultAppearance = dialog.m_bOverride;
    for (int kind = 0; kind < kDefaultAppearanceCount; ++kind)
        DefaultAppearance[static_cast<std::size_t>(kind)] = dialog.m_appearances[kind];
    return TRUE;
}
