// For the gallery: the rules editor's main window as it starts on a rules file, here one with a few
// rules of the category it opens on (areas of the screen before the pages) and of the next.
#include <filesystem>
#include <memory>

#include "platform/ui/MainWindowGallery.h"
#include "ruled/CRulesEditorApp.h"
#include "rules/CParseDetails.h"

namespace {

// One sample rule's settings, copied field by field onto the CActiveRule fields of the same names
// by the window factory below.
struct SampleRule {
    int subType;
    int firstLine, lastLine, firstColumn, lastColumn;
    const char* find;
    int action;
    const char* actionText;
    const char* comment;
};

const SampleRule kSampleRules[] = {
    {RULE_SUBTYPE_NON_CONDITIONAL, 1, 1, 0, 79, "", OPERATION_NONE, "", "Title line"},
    {RULE_SUBTYPE_NON_CONDITIONAL, 24, 24, 0, 79, "", OPERATION_NONE, "", "Message line"},
    {RULE_SUBTYPE_NON_CONDITIONAL, 2, 23, 69, 79, "", OPERATION_NONE, "", "Function key column"},
    {RULE_SUBTYPE_CONDITIONAL, -1, -1, -1, -1, "PF1", OPERATION_SEQUENCE, "<PF1>", "Help key"},
    {RULE_SUBTYPE_CONDITIONAL, -1, -1, -1, -1, "ERROR", OPERATION_NONE, "", "Errors stand out"},
};

// Writes the sample file into the given folder and starts the editor on it. The rules are archived
// before InitInstance runs, because InitInstance opens the file that m_arguments names. Returns
// nullptr if writing the file or InitInstance fails, and otherwise the app's main window.
const qrt::ui::GalleryMainWindow kMainWindow("main", [](const CString& folder) -> CWnd* {
    CParseDetails model;
    model.ClearRules();
    model.SetToSystemWide(FALSE);
    model.SetIfAddSystemAdvanced(FALSE);
    for (const SampleRule& sample : kSampleRules) {
        auto rule = std::make_unique<CActiveRule>();
        rule->RuleType = RULE_TYPE_BEFORE_PAGES;
        rule->RuleSubType = sample.subType;
        rule->FirstLine = sample.firstLine;
        rule->LastLine = sample.lastLine;
        rule->FirstColumn = sample.firstColumn;
        rule->LastColumn = sample.lastColumn;
        rule->FindText = sample.find;
        rule->ActionType = sample.action;
        rule->ActionText = sample.actionText;
        rule->Comment = sample.comment;
        // The key is set before SetToDefault is called, so the defaults are applied with the key
        // already in place.
        rule->Appearance.AttributeKey = CAttributeMap::KeyRule;
        rule->Appearance.SetToDefault();
        model.Rules.push_back(std::move(rule));
    }
    const CString file = (std::filesystem::path(folder) / "qrtruled-sample.zzr").string();
    if (!model.ArchiveToFile(file.c_str()))
        return nullptr;
    CRulesEditorApp* app = RulesEditorApp();
    app->m_arguments = {file};
    return app->InitInstance() ? app->m_pMainWnd : nullptr;
});

} // namespace
