// tm_zeb_ppi: the target module of the Ethernet interface unit on the PC parallel port.
#include "targetmodules/monitor/modulelibrary.h"
#include "targetmodules/monitor/tapmonitorservice.h"
#include "targetmodules/zeb_ppi/win32devicelink.h"

#include <new>

QP44_MODULE_LIBRARY

namespace {

constexpr BootIdentity kExpectedImage{256, 1, 964};

class ZebPpiModule : public TapMonitorService {
  public:
    explicit ZebPpiModule(DcuMessageSink *sink) : TapMonitorService(sink) { privateIdSupported = 1; }

    int Connect(const char *resource, const char *parameters) override {
        std::string image = FindOnSearchPath("tmzeb.rcu");
        if (image.empty()) {
            SetError("cannot find tmzeb.rcu");
            return 0;
        }
        // Registered before the link opens, so that a process ending at any later moment releases
        // the port; taken back when the link did not open.
        AddDetachHook(CloseOnDetach, this);
        int connected = ConnectOver(
            std::unique_ptr<DeviceLink>(new (std::nothrow) WIN32DeviceLink(image.c_str(), kExpectedImage)),
            "WIN32DeviceLink", std::make_unique<CrcFramer>(), resource, parameters);
        if (!linkOpened)
            RemoveDetachHook(CloseOnDetach, this);
        return connected;
    }

    int Disconnect() override {
        RemoveDetachHook(CloseOnDetach, this);
        return TapMonitorService::Disconnect();
    }

    ~ZebPpiModule() override { RemoveDetachHook(CloseOnDetach, this); }

  private:
    // A process that ends without disconnecting still puts the port back.
    static void CloseOnDetach(LibraryNotification notification, void *self) {
        auto *module = static_cast<ZebPpiModule *>(self);
        if (notification == LibraryNotification::kProcessDetach && module->link) {
            module->StopPolling();
            module->link->Close();
        }
    }

    void StopPolling() {
        if (pollingThread) {
            pollingThread->Stop();
            pollingThread.reset();
        }
    }
};

} // namespace

QP44_MODULE_EXPORT TapMonitor *CreateTM_zeb_ppi(std::intptr_t, DcuMessageSink *sink, std::intptr_t,
                                                std::intptr_t, std::intptr_t) {
    return new (std::nothrow) ZebPpiModule(sink);
}
