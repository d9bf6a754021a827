// The button bar's records as the preferences or a toolset's resource hold them, on any text read as a
// resource: each record of its "buttonBar" read into a button, written and read back to the same
// fields; the bar's settings read and stored. Reading never fails: what does not hold together is left
// at its initial value.
#include "platform/kit/exceptions.h"
#include "platform/window/headless.h"
#include "projectmanager/shell/buttonbar.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The buttons' tip window needs the window layer: the headless one, started once.
    static bool started = [] {
        std::string error;
        return wsys::StartWindowSystem(std::make_unique<wsys::HeadlessBackend>(), error);
    }();
    if (!started)
        std::abort();
    kit::ResDict resource;
    try {
        resource = kit::ParseResourceText(std::string_view(reinterpret_cast<const char *>(data), size), "fuzz.vr");
    } catch (const kit::ResourceFormatError &) {
        return 0;
    }
    if (const std::vector<kit::ResDict> *records = resource.FindDicts("buttonBar"))
        for (const kit::ResDict &record : *records) {
            pwb::buttonBarButton button;
            button.Read(record);
            kit::ResDict written;
            try {
                button.Write(written);
            } catch (const kit::ArgumentError &) {
                continue; // a picture of more colours than a stored picture can hold
            }
            pwb::buttonBarButton again;
            again.Read(written);
            if (again.name != button.name || again.description != button.description || again.path != button.path ||
                again.options != button.options || again.enabled != button.enabled ||
                again.isShellCmd != button.isShellCmd || again.console != button.console ||
                again.runTimeArg != button.runTimeArg || again.Tag() != button.Tag() ||
                again.icon.has_value() != button.icon.has_value() ||
                again.smallIcon.has_value() != button.smallIcon.has_value() ||
                *again.tips->Tip() != *button.tips->Tip() || *again.tips->Status() != *button.tips->Status())
                std::abort();
        }
    pwb::buttonBar bar;
    bar.LoadSettings(resource, resource.FindDict("defaults"));
    if (bar.GetButtonSize() < 0 || bar.GetButtonSize() > 2)
        std::abort();
    kit::ResDict stored;
    bar.StoreSettings(stored);
    return 0;
}
