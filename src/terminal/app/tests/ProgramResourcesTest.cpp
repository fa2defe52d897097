// The option sheets', toolbars' and appearance pages' templates and texts are resources of the program
// (where the dialog gallery lists them) beside its own table.
#include <gtest/gtest.h>

#include <map>

#include "platform/Resources.h"
#include "terminal/appearance/AppearanceResources.h"
#include "terminal/options/OptionsResources.h"
#include "terminal/toolbars/ToolbarResources.h"

namespace {

namespace options = qrt::term::options;
namespace appearance = qrt::term::appearance;
namespace toolbars = qrt::term::toolbars;

// Each template is found in the program under its number, and no two of them share a number.
TEST(ProgramResources, EveryTemplateIsTheProgramsUnderItsOwnNumber) {
    std::map<UINT, const DialogTemplate*> templates;
    auto add = [&](UINT id, const DialogTemplate* t) {
        ASSERT_NE(t, nullptr) << id;
        EXPECT_TRUE(templates.emplace(id, t).second) << "two templates numbered " << id;
    };
    std::size_t count = 0;
    const options::OptionsTemplateEntry* optionEntries = options::OptionsTemplates(&count);
    for (std::size_t i = 0; i < count; ++i)
        add(optionEntries[i].id, optionEntries[i].dialog);
    const appearance::AppearanceTemplateEntry* appearanceEntries = appearance::AppearanceTemplates(&count);
    for (std::size_t i = 0; i < count; ++i)
        add(appearanceEntries[i].id, appearanceEntries[i].dialog);
    for (UINT id :
         {toolbars::IDD_TOOLBAR_BUTTON, toolbars::IDD_POPUP_MENU_TYPE, toolbars::IDD_RULES_EDITOR_BAR,
          toolbars::IDD_TOOLBAR_PAGE, toolbars::IDD_CONFIG_TOOLBAR, toolbars::IDD_CELL_PROPERTIES_BAR})
        add(id, toolbars::ToolbarTemplate(id));

    HMODULE program = GetModuleHandle(nullptr);
    for (const auto& [id, t] : templates) {
        EXPECT_EQ(LockResource(FindResource(program, MAKEINTRESOURCE(id), RT_DIALOG)), t) << id;
    }
}

// A text is the program's under its number; texts that two of them keep under one number agree.
TEST(ProgramResources, EveryTextIsTheProgramsUnderItsNumber) {
    HMODULE program = GetModuleHandle(nullptr);
    int texts = 0;
    for (UINT id = 0; id <= options::IDS_RANGE_MESSAGE; ++id) {
        for (const CString& text :
             {options::OptionsText(id), appearance::AppearanceText(id), toolbars::ToolbarText(id)}) {
            if (text.empty())
                continue;
            ++texts;
            EXPECT_EQ(LoadResourceString(program, id), text) << id;
        }
    }
    EXPECT_GT(texts, 0);
}

} // namespace
