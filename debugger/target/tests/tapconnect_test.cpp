// `target` and `connect` of JTAG targets over each kind of interface unit, the units emulated in
// process behind the hardware stand-ins: the module is loaded by name, the board's connect procedure
// runs, memory reads through the space and a software breakpoint is patched into the unit's memory.
#include "debugger/engine/awareness.h"
#include "debugger/engine/spacetable.h"
#include "debugger/engine/tests/testfrontend.h"
#include "debugger/engine/textformat.h"
#include "debugger/exec/exec.h"
#include "debugger/symbols/symbols.h"
#include "debugger/target/dcuspace.h"
#include "debugger/target/tests/targetlayers.h"
#include "osaware/rtos.h"
#include "support/cl/clwhen.h"
#include "targetmodules/zoplinks/tests/zoptest.h"
#include "tests/tools/unitemu/zebparunit.h"
#include "tests/tools/unitemu/zunusbunit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// An emulated unit of one kind, published in the units directory, with what its module loads.
using UnitMaker = std::function<std::shared_ptr<void>(const ZopPlace &place)>;

// The connect text serves twice: it goes word for word into the `target` command and into the
// messages the test expects back. Its first word selects the module, so make has to publish a unit
// of the same kind.
struct UnitCase {
    const char *connect;
    UnitMaker make;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const UnitCase &c, std::ostream *os) { *os << c.connect; }

std::shared_ptr<void> MakeZop(const ZopPlace &place) {
    WriteZopImage(place / "tapmntrs.btl", ZopImage::kMonitor, 8192);
    // A shared_ptr<void> keeps the deleter of the type it was made from, so the test destroys the
    // unit properly without knowing its type.
    return std::make_shared<ZopUnit>(place.Path().string(), "lpt1");
}

std::shared_ptr<void> MakeZebPar(const ZopPlace &place) {
    WriteBootImage(place / "tmzeb.rcu", {300, 20, 0, 17, 0, 0});
    return std::make_shared<ZebParUnit>(place.Path().string(), "lpt1");
}

std::shared_ptr<void> MakeZunUsb(const ZopPlace &place) {
    WriteBootImage(place / "tmzeb.rcu", {200, 0, 0, 0, 0, 0});
    ::setenv("HOME", place.Path().c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    return std::make_shared<ZunUsbUnit>(place.Path().string(), "USB_VID_1F2B_PID_0044_5A00C0FFEE1234567");
}

class TapConnectTest : public testing::TestWithParam<UnitCase> {
  protected:
    static void SetUpTestSuite() { InstallTargetLayers(); }
    void SetUp() override {
        // getenv returns null for an unset variable and a std::string must not be built from null,
        // so an unset HOME is kept as an empty string. It is saved because MakeZunUsb points HOME
        // at its own place.
        home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
        ::setenv("QP44ROOT", QP44_BUILD_ROOT, 1);
        TargetDefinitions().clear();
    }
    void TearDown() override {
        // The test's locals are gone by now, the unit among them. A test ended early by an ASSERT
        // never reached its `disconnect`, so its space is dropped here.
        frontEnd.spaceTable->DeleteAll();
        TargetDefinitions().clear();
        clremovewhens(-1);
        ::setenv("HOME", home_.c_str(), 1);
    }

    TestFrontEnd frontEnd;
    std::string home_;
};

TEST_P(TapConnectTest, ConnectsReadsAndPatches) {
    const UnitCase &c = GetParam();
    ZopPlace place("tapconnect");
    std::shared_ptr<void> unit = c.make(place);
    // RAM runs from 0x80000000 to 0x8000FFFF with the debug range directly above it, so
    // 0x80000120, used below, is RAM.
    frontEnd.Ok("proc board {\n"
                "    CPUType[spaceid] = \"qp44c2\"\n"
                "    TrapHandlerType[spaceid] = \"c2th\"\n"
                "    memory ram 0x80000000 0x10000 RAM\n"
                "    memory debug 0x80010000 0x1000 DEBUG\n"
                "}\n"
                "proc CacheControl { }\nproc interrupts { }");
    frontEnd.Ok(std::string("target z tap \"") + c.connect + "\" board");
    testing::internal::CaptureStdout();
    const int id = frontEnd.Result("connect z -v");
    const std::string out = testing::internal::GetCapturedStdout();
    // Checked only after the capture has ended: a failing ASSERT returns at once and would
    // otherwise leave stdout captured.
    ASSERT_FALSE(frontEnd.failed) << frontEnd.error;
    EXPECT_NE(out.find(FormatText("Info> trying to connect to z(%s)\n", c.connect)), std::string::npos)
        << out;
    EXPECT_NE(out.find(FormatText("Info> connected to z(%s) \n", c.connect)), std::string::npos) << out;
    EXPECT_NE(out.find("Info> deviceid 1044a02f\n"), std::string::npos) << out;
    auto *space = dynamic_cast<TapSpace *>(frontEnd.spaceTable->Find(id));
    // Null means either no space under this id or one of another type.
    ASSERT_NE(space, nullptr);
    EXPECT_NE(frontEnd.Ok("space").find("connected to z\n"), std::string::npos);

    // Memory through the space, then a breakpoint: byte reads show the original, the word the patch.
    frontEnd.Ok("poke 0x80000120 0x44332211");
    const std::string before = frontEnd.Ok("display 0x80000120 4 -c -x");
    frontEnd.Ok("break 0x80000121");
    EXPECT_EQ(frontEnd.Ok("display 0x80000120 4 -c -x"), before);
    const unsigned patch = space->GetCore()->BreakpointByte();
    // The word is little-endian: 0x11 lies at 0x80000120 and 0x22 at 0x80000121, where the
    // breakpoint is. Only the 22 gives way to the patch byte.
    EXPECT_NE(frontEnd.Ok("peek 0x80000120").find(FormatText("0x4433%02x11", patch)), std::string::npos);
    frontEnd.Ok("events -all -remove");
    EXPECT_NE(frontEnd.Ok("peek 0x80000120").find("0x44332211"), std::string::npos);
    frontEnd.Ok("disconnect");
    EXPECT_NE(frontEnd.Ok("space").find("not connected\n"), std::string::npos);
}

// GetParam must not be called here: TEST_F runs the fixture without a parameter.
TEST_F(TapConnectTest, AUnitThatIsNotThereFailsWithTheModulesText) {
    ZopPlace place("tapnounit");
    // The image is present and only the unit is missing, so the attempt gets as far as opening the
    // link.
    WriteZopImage(place / "tapmntrs.btl", ZopImage::kMonitor, 8192);
    frontEnd.Ok("target z tap \"ppi lpt1\"");
    testing::internal::CaptureStderr();
    EXPECT_NE(frontEnd.Fails("connect z").find("connect error : cannot open link"), std::string::npos);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(frontEnd.spaceTable->Count(), 0);
}

// Cases are named by index, since GoogleTest allows only letters, digits and underscores in a name
// and the connect texts contain spaces.
INSTANTIATE_TEST_SUITE_P(Units, TapConnectTest,
                         testing::Values(UnitCase{"ppi lpt1", MakeZop}, UnitCase{"zun_ppi lpt1", MakeZebPar},
                                         UnitCase{"zun_usb usb", MakeZunUsb}),
                         [](const auto &info) { return std::to_string(info.index); });

} // namespace
