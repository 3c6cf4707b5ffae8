/*
 * Logs the creation steps of test controls and builds the descriptors they are made from. A
 * descriptor starts in Describe, gains looks, strings, parameters and children from the helpers,
 * and is grouped by skin in Application. UseSkins then hands the result to the factory, which has
 * to happen before CreateControl can find a descriptor by name. The log and the settings that
 * force failures are static, so they are shared by all StepControl instances and carry over from
 * one control to the next.
 */
#include "tests/ZIZizuzorir/ControlBase/SkinnedControls.h"

#include "ZIZizuzorir/Application/StringTable.h"
#include "ZIZizuzorir/ControlBase/AppSkin.h"
#include "tests/ZIZizuzorir/ControlBase/SkinTestSupport.h"

#include <stdexcept>

namespace SkinnedTests
{
std::vector<std::string> StepControl::steps;
int StepControl::live = 0;
HRESULT StepControl::initializeResult = S_OK;
std::string StepControl::throwingStep;
int32_t StepControl::adjustAnswer = 0;
RectT<double> StepControl::adjustedRect;

StepControl::StepControl(const RCPtr<LControl>& parent, const StringW& name) : LControl(parent, name)
{
    ++live;
    Step("constructed");
}

// Logs before it throws, so a failing step is still the last entry. A control named "panel"
// entering Initialize adds "panel Initialize".
void StepControl::Step(const char* step)
{
    steps.push_back(std::string(mName.ToNarrow().GetString()) + " " + step);
    // The whole text has to match: "ApplyDescriptor" makes the first application throw but not a
    // later one, which is logged as "ApplyDescriptor again".
    if (throwingStep == step)
        throw std::runtime_error(step);
}

HRESULT StepControl::ApplyDescriptor(const RCPtr<LControlDescriptor>& descriptor)
{
    Step(mCreated ? "ApplyDescriptor again" : "ApplyDescriptor");
    return LControl::ApplyDescriptor(descriptor);
}

HRESULT StepControl::CreateChildControls(const RCPtr<LControlDescriptor>& descriptor)
{
    Step("CreateChildControls");
    return LControl::CreateChildControls(descriptor);
}

HRESULT StepControl::Initialize()
{
    Step("Initialize");
    // The base class initializes even when a failure is forced, so the caller sees an error from a
    // control whose base work has been done. Only negative values replace the real result; a
    // success code such as S_FALSE is ignored.
    HRESULT result = LControl::Initialize();
    return initializeResult < 0 ? initializeResult : result;
}

void StepControl::PostInitialize()
{
    Step(mCreated ? "PostInitialize created" : "PostInitialize");
}

int32_t StepControl::AdjustWindowRect(RectT<double>& proposed)
{
    // Only the answer 1 replaces the rectangle. Any other answer is returned with the proposal
    // untouched.
    if (adjustAnswer == 1)
        proposed = adjustedRect;
    return adjustAnswer;
}

bool StepControl::HasSiblingKeyHandler(const LNotificationDistributor* sender) const
{
    LNotificationHandler<LControl>::Entry entry;
    // The entry is read only after a successful lookup. Comparing the member pointer shows that
    // the registered handler is OnSiblingKey and not merely some handler for that notification.
    return mHandlers->FindHandler(sender, InternNotificationID(u"NID_SIBLING_KEY"), entry) &&
           entry.handler == &LControl::OnSiblingKey;
}

namespace
{
RCPtr<LLayoutDescriptor> LayoutAt(RectT<double> rect)
{
    RCPtr<LLayoutDescriptor> layout(new LLayoutDescriptor);
    // Axis 0 is horizontal and takes x and width, axis 1 is vertical and takes y and height. Only
    // the absolute offsets are set.
    layout->mAxes[0].position.absOffset = rect.x;
    layout->mAxes[1].position.absOffset = rect.y;
    layout->mAxes[0].size.absOffset = rect.width;
    layout->mAxes[1].size.absOffset = rect.height;
    return layout;
}
}

RCPtr<LControlDescriptor> Describe(const char16_t* name, RectT<double> rect, const char16_t* skinName)
{
    RCPtr<LControlDescriptor> descriptor(new LControlDescriptor(u"Test.Step", name, u"", skinName));
    RCPtr<LSkinDescriptor> skin = LSkinDescriptor::Create(u"Default", u"Test.Step", u"", u"", u"");
    // The descriptor needs this skin before SetLooks may be called on it, because SetLooks
    // dereferences it without a check.
    skin->SetLookDescriptors(LookDescriptorList::Create(0, 0));
    descriptor->SetSkinDescriptor(skin);
    descriptor->mLayout = LayoutAt(rect);
    return descriptor;
}

void SetLooks(const RCPtr<LControlDescriptor>& descriptor, const std::vector<RCPtr<LLookDescriptor>>& looks)
{
    // A fresh list is built each time, so a second call replaces the earlier looks instead of
    // appending to them.
    RCPtr<LookDescriptorList> list = LookDescriptorList::Create(0, 0);
    for (const RCPtr<LLookDescriptor>& look : looks)
        list->Add(look);
    descriptor->GetSkinDescriptor()->SetLookDescriptors(list);
}

void AddChild(const RCPtr<LControlDescriptor>& descriptor, const RCPtr<LControlDescriptor>& child)
{
    descriptor->AddSubControl(child.Get());
}

void SetParams(const RCPtr<LControlDescriptor>& descriptor, const std::map<std::u16string, std::u16string>& params)
{
    LCreateParamTable::ParamMap map;
    for (const auto& [name, value] : params)
        map[StringW(name.c_str())] = {StringW(value.c_str()), StringW(u"String")};
    descriptor->mCreateParams = new LCreateParamTable(map);
}

void SetStrings(const RCPtr<LControlDescriptor>& descriptor, const std::map<std::u16string, std::u16string>& strings)
{
    LStringTable::Entries entries;
    // Slot 9 of an entry is the one that takes the English text.
    for (const auto& [id, text] : strings)
        entries[StringW(id.c_str())].texts[9] = StringW(text.c_str());
    descriptor->mStringTable = LStringTable::Create(entries);
}

RCPtr<LLookDescriptor> SolidLook(uint32_t argb)
{
    return SkinTests::LookOf(SkinTests::Client(SkinTests::ColorPart(ColorRGBA::FromARGB(argb), {1, 1})));
}

SkinnedApplication::SkinnedApplication(const RCPtr<TestSupport::Gui::TestControlFactory>& factory)
    : TestApplication(factory), factory(factory)
{
    factory->RegisterControlCreateFunction(u"Test.Step", CreateStep);
}

HRESULT SkinnedApplication::GetSystemFont(StringW& family, float& size, int32_t& style)
{
    family = u"DejaVu Sans";
    size = 10;
    style = 0;
    return S_OK;
}

void SkinnedApplication::UseSkins(const RCPtr<LApplicationDescriptor>& application)
{
    // The index selects among the skins of the application, so the application is set first.
    factory->SetApplicationDescriptor(application);
    factory->SetCurrentSkinIndex(0);
}

RCPtr<LControl> SkinnedApplication::CreateControl(const char16_t* name, const RCPtr<LRootWindow>& window)
{
    // The qualified call runs LControlFactory's own version, bypassing any override in the test
    // factory.
    return factory->LControlFactory::CreateControl(name, window, nullptr);
}

RCPtr<LApplicationDescriptor> Application(
    const std::vector<std::pair<const char16_t*, std::vector<RCPtr<LControlDescriptor>>>>& skins)
{
    RCPtrArray<LAppSkin> appSkins;
    // The order of the argument fixes the skin indices: the first pair becomes skin 0, which
    // UseSkins makes current.
    for (const auto& [name, descriptors] : skins)
    {
        RCPtrArray<LControlDescriptor> array;
        for (const RCPtr<LControlDescriptor>& descriptor : descriptors)
            array.Add(descriptor);
        RCPtr<LAppSkin> skin;
        LAppSkin::Create(skin, AppSkinName(StringW(name), {}), nullptr, nullptr, array);
        appSkins.Add(skin);
    }
    RCPtr<LApplicationDescriptor> application;
    LApplicationDescriptor::Create(application, u"Tests", appSkins);
    return application;
}
}
