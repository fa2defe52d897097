// The program's own resource: its icon (everything else lives in the resource library qrttwizr).
#include <iterator>
#include <vector>

#include "platform/Resources.h"
#include "wizard/WizardPictures.h"
#include "wizard/WizardResources.h"

namespace {

constexpr unsigned char kIconColour[3] = {0x90, 0x50, 0x10};
const std::vector<unsigned char> kIcon = wizard_pictures::MakeIcon(32, kIconColour, true);

const ResourceEntry kEntries[] = {
    {RT_GROUP_ICON, MAKEINTRESOURCE(IDR_WIZARD_ICON), kIcon.data(), kIcon.size()},
};
const ModuleResources kResources = {nullptr, 0, kEntries, std::size(kEntries)};

} // namespace

QRT_MODULE_RESOURCES(kResources)
