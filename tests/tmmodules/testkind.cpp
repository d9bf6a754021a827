// tm_testkind: a module whose factory records its arguments in the module's error text, and whose
// Connect runs the steps every module shares over a device link that fails as told:
//   resource "nolink"   a link that fails without a text
//   resource "textlink" a link that fails with the text "device refused"
//   resource "where"    no link: the error text is the path of the boot image found
#include "targetmodules/monitor/modulelibrary.h"
#include "targetmodules/monitor/tapmonitorservice.h"

#include <cstdio>
#include <cstring>

QP44_MODULE_LIBRARY

namespace {

class FailingLink : public DeviceLink {
  public:
    explicit FailingLink(const char *text) : text_(text) {}
    int Open(const char *) override {
        SetError(kLinkOpenFailed, text_);
        return 0;
    }
    int Close() override { return 1; }
    int Read(void *, int, int, int) override { return 0; }
    int Write(const void *, int, int, int) override { return 0; }
    int Control(int, int) override { return 0; }

  private:
    const char *text_;
};

class TestKindModule : public TapMonitorService {
  public:
    using TapMonitorService::TapMonitorService;

    int Connect(const char *resource, const char *parameters) override {
        std::string image = FindOnSearchPath("tmzeb.rcu");
        if (image.empty()) {
            SetError("cannot find tmzeb.rcu");
            return 0;
        }
        if (std::strcmp(resource, "where") == 0) {
            SetError(image.c_str());
            return 0;
        }
        const char *text = std::strcmp(resource, "textlink") == 0 ? "device refused" : nullptr;
        return ConnectOver(std::make_unique<FailingLink>(text), "FailingLink",
                           std::make_unique<LengthFramer>(), resource, parameters);
    }
};

} // namespace

QP44_MODULE_EXPORT TapMonitor *CreateTM_testkind(std::intptr_t reserved, DcuMessageSink *sink,
                                                 std::intptr_t debugFlag, std::intptr_t one,
                                                 std::intptr_t two) {
    auto *tm = new TestKindModule(sink);
    char text[128];
    std::snprintf(text, sizeof text, "args %ld %p %ld %ld %ld", static_cast<long>(reserved),
                  static_cast<void *>(sink), static_cast<long>(debugFlag), static_cast<long>(one),
                  static_cast<long>(two));
    tm->SetError(text);
    return tm;
}
