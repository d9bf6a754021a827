/*
 * Drives a TapKernel from both ends: tests call it as the debugger would, and make the emulated
 * unit send messages or fail requests. A message from the unit is queued first and turned into a
 * report to the space only when HandleEvent runs, which is why tests pump before they look at the
 * reports. Results are checked in three places: the recorded reports, the calls made on the
 * scripted trap handler and the unit's request log. Tests that run a program attach the manager
 * first, then start it, then enter the handler.
 */
#include "debugger/target/tests/tapkernel_fixture.h"

#include "debugger/target/dcu/dcu2manager.h"
#include "support/base/trace.h"
#include "support/cl/cl.h"

#include <cstdlib>
#include <cstring>

// Kept outside the unnamed namespace, because the fixture header declares both functions with
// external linkage.
DCUManager *NewSecondGenerationManager() { return new DCU2Manager(); }
void DeleteManager(DCUManager *manager) { delete manager; }

namespace {

TEST(TriggerQueueTest, HoldsTenEntriesInOrderAndWraps) {
    TriggerQueue queue;
    std::uint32_t r = 0, a = 0, v = 0;
    EXPECT_EQ(queue.Get(&r, &a, &v), 0);
    for (std::uint32_t round = 0; round < 3; ++round) {
        for (std::uint32_t i = 0; i < 10; ++i)
            ASSERT_EQ(queue.Put(i, i + 100, round), 1);
        // The eleventh entry is refused and must leave the ten queued ones alone: the gets that
        // follow still begin with entry 0. Seven are taken, so Reset has three left to discard.
        EXPECT_EQ(queue.Put(99, 0, 0), 0);
        for (std::uint32_t i = 0; i < 7; ++i) {
            ASSERT_EQ(queue.Get(&r, &a, &v), 1);
            EXPECT_EQ(r, i);
            EXPECT_EQ(a, i + 100);
        }
        queue.Reset();
        EXPECT_TRUE(queue.IsEmpty());
    }
}

TEST_F(TapKernelTest, ConnectTakesTheMonitorsBlockSize) {
    EXPECT_EQ(kernel->IsConnected(), 1);
    // The size comes from the emulated monitor during the connection made in SetUp; the chunk
    // tests below count on it.
    EXPECT_EQ(kernel->largestBlock, 1000u);
}

TEST_F(TapKernelTest, RefusedConnectionCarriesTheMonitorsText) {
    auto other = std::make_unique<UnitEmulator>(FramerKind::kLength, true);
    // Has to be set before ConnectMonitor, which is when the unit is asked. The kernel is a second
    // one, as the fixture's own is connected already.
    other->WithEngine([](UnitEngine &e) { e.connectAnswer = false; });
    TapKernel k(&handlers);
    auto tm = std::make_unique<TapMonitorService>(&k);
    tm->link = other->TakeHostTransport().release();
    tm->linkOpened = 1;
    EXPECT_EQ(k.ConnectMonitor(std::move(tm), "unit", ""), 0);
    EXPECT_EQ(k.ErrorCode(), 1);
    EXPECT_STRNE(k.ErrorText(), "");
    EXPECT_EQ(k.IsConnected(), 0);
}

TEST_F(TapKernelTest, UnknownModuleKindCannotCreateTheMonitor) {
    TapKernel k(&handlers);
    testing::internal::CaptureStderr();
    EXPECT_EQ(k.Connect("nosuchunitkind dev 1"), 0);
    testing::internal::GetCapturedStderr();
    // This fails before there is a monitor to talk to, hence a code other than the 1 of a refused
    // connection.
    EXPECT_EQ(k.ErrorCode(), 5);
    EXPECT_STREQ(k.ErrorText(), "cannot create TapMonitor class");
}

TEST_F(TapKernelTest, DeviceIdCheck) {
    struct Case {
        std::uint32_t id;
        int noCheck;
        // An id of all zeros or all ones counts as no device. The last case has the same id as the
        // second, but the variable switches the check off.
        bool fails;
    } cases[] = {{0x1044A02F, 0, false}, {0xFFFFFFFF, 0, true}, {0, 0, true}, {0xFFFFFFFF, 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(Format("id 0x%x nocheck %d", c.id, c.noCheck));
        handlers.reports.clear();
        unit->WithEngine([&](UnitEngine &e) { e.deviceId = c.id; });
        clsetintvariable("HKNoDeviceCheck", c.noCheck);
        // The id is handed back as read even when the check fails; the failure shows only in the
        // report and the error text.
        EXPECT_EQ(kernel->GetDeviceId(), c.id);
        if (c.fails) {
            EXPECT_EQ(handlers.reports, Reports{"kernel error 1"});
            EXPECT_STREQ(kernel->ErrorText(),
                         "no target device detected - check target and JTAG\nconnection");
        } else {
            EXPECT_TRUE(handlers.reports.empty());
        }
    }
    // The variable would otherwise outlive this test and turn the check off for later ones.
    clremovevariable("HKNoDeviceCheck");
}

TEST_F(TapKernelTest, PrivateIdsAndJtagControlReachTheUnit) {
    std::uint32_t ids[3] = {};
    // Relies on SetUp having marked the monitor as supporting private ids.
    EXPECT_EQ(kernel->GetPrivateID(&ids[0], &ids[1], &ids[2]), 1);
    EXPECT_EQ(ids[0], 0x00440001u);
    EXPECT_EQ(ids[1], 0x0000C0DEu);
    EXPECT_EQ(ids[2], 0x12345678u);
    // The emulated unit answers a control request with the exclusive or of its two words.
    EXPECT_EQ(kernel->JtagCtrl(3, 5), 6u);
}

TEST_F(TapKernelTest, BlocksGoOutInChunksOfTheLargestBlock) {
    std::vector<unsigned char> data(2500);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7 + i / 256);
    kernel->PokeBytes(0x80001000, 2500, data.data(), 0);
    std::vector<unsigned char> back(2500);
    kernel->PeekBytes(0x80001000, 2500, back.data(), 0);
    EXPECT_EQ(back, data);
    EXPECT_EQ(Requests(5).size(), 3u);
    // The pokes are not waited for; the unit has them before the first read's request.
    auto pokes = Requests(6);
    ASSERT_EQ(pokes.size(), 3u);
    // 2500 bytes split into 1000, 1000 and 500. The addresses advance by 1000, which is 0x3E8:
    // 0x80001000, 0x800013E8, 0x800017D0.
    const std::uint32_t expected[3][2] = {{0x80001000, 1000}, {0x800013E8, 1000}, {0x800017D0, 500}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pokes[i].WordAt(1), expected[i][0]);
        EXPECT_EQ(pokes[i].WordAt(5), expected[i][1]);
    }
    EXPECT_TRUE(handlers.reports.empty());
}

TEST_F(TapKernelTest, FailingChunkEndsTheTransfer) {
    std::vector<unsigned char> data(2500, 0x11);
    unit->AddFault(UnitFault::Negative(5, "bus error"));
    kernel->PeekBytes(0x80001000, 2500, data.data(), 0);
    // Three chunks would be needed, but the first one fails and the other two are never requested,
    // so there is a single report as well.
    EXPECT_EQ(Requests(5).size(), 1u);
    EXPECT_EQ(handlers.reports, Reports{"kernel error 1"});
    EXPECT_EQ(kernel->ErrorCode(), 2);
    EXPECT_STREQ(kernel->ErrorText(), "DCU peek bytes failed");
}

TEST_F(TapKernelTest, WordsAndFill) {
    kernel->PokeWord(0x80000200, 0x12345678, 0);
    EXPECT_EQ(kernel->PeekWord(0x80000200, 0), 0x12345678u);
    kernel->MemSet(0x80000300, 10, 0xAB, 0);
    auto fills = Requests(17);
    ASSERT_EQ(fills.size(), 1u);
    // One byte more than was filled is read back, to show that the fill stops after ten.
    std::vector<unsigned char> back(11);
    kernel->PeekBytes(0x80000300, 11, back.data(), 0);
    EXPECT_EQ(back,
              (std::vector<unsigned char>{0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0}));
    EXPECT_TRUE(handlers.reports.empty());
}

// The word operations on CONTROL that set and clear the stall bit, in every request so far.
std::pair<int, int> StallOperations(const std::vector<UnitLogEntry> &log) {
    int stalls = 0, releases = 0;
    for (const UnitLogEntry &e : log) {
        if (e.opcode != 7 && e.opcode != 8)
            continue;
        // A request holds its opcode in byte 0, the number of operations in the word at 1 and then
        // 13 bytes for each operation: the address, the bits to clear, the bits to set and one
        // further byte. The second operation therefore starts at 5 + 13 = 18.
        for (std::uint32_t i = 0, n = e.WordAt(1); i < n; ++i) {
            const std::size_t at = 5 + 13 * i;
            if (e.WordAt(at) != kControl)
                continue;
            // Bit 31 of CONTROL is the stall bit. One operation can count on both sides if it
            // names the bit in both words.
            stalls += (e.WordAt(at + 8) >> 31) & 1;
            releases += (e.WordAt(at + 4) >> 31) & 1;
        }
    }
    return {stalls, releases};
}

TEST_F(TapKernelTest, PlainAccessStallsATracingProcessorOutsideTheUnitsWindow) {
    AttachManager();
    const std::uint32_t trace[6] = {0x80010000, 0x400, 6, 0, 1, 0};
    kernel->SetJumpTrace(trace);
    // A read waits for its answer, so requests sent earlier without waiting have reached the unit
    // by then. The later reads of kBase serve the same end before the log is counted.
    kernel->PeekWord(kBase, 1);
    unit->WithEngine([](UnitEngine &e) {
        e.WriteWord(dcu2::kJumpTraceProps, e.ReadWord(dcu2::kJumpTraceProps) | 0x10000);
    });
    const auto before = StallOperations(unit->Log());
    // This address lies in the debug unit's own register window, so the processor need not be
    // stalled for it.
    kernel->PeekWord(kBase + 0x10, 0);
    kernel->PeekWord(kBase, 1);
    EXPECT_EQ(StallOperations(unit->Log()), before);
    kernel->PeekWord(0x80000100, 0);
    kernel->PeekWord(kBase, 1);
    // The read of 0x80000100 lies outside the window and costs exactly one stall and one release.
    EXPECT_EQ(StallOperations(unit->Log()), std::make_pair(before.first + 1, before.second + 1));
    EXPECT_TRUE(handlers.reports.empty());
}

TEST_F(TapKernelTest, MessagesOfTheUnit) {
    AttachManager();
    kernel->Informs(0);
    struct Case {
        Bytes message;
        Reports expected;
    } cases[] = {
        {TargetWrite(0x1234, 0x55),
         {"error Unidentified target poke: address 0x00001234, data 0x00000055\n"}},
        {Bytes{0x43}, {"error Error flag set"}},
        {Bytes{0x07}, {"trigger 7"}},
        {TargetWrite(kBase + 0x804, 0x80004000), {}}, // host I/O while informs are off
    };
    for (const Case &c : cases) {
        handlers.reports.clear();
        unit->SendDcuMessage(c.message);
        Pump();
        EXPECT_EQ(handlers.reports, c.expected);
    }
    // The same message that was dropped above now gives one inform.
    kernel->Informs(1);
    handlers.reports.clear();
    unit->SendDcuMessage(TargetWrite(kBase + 0x804, 0x80004000));
    Pump();
    EXPECT_EQ(handlers.reports, Reports{"inform 0x80004000"});
}

TEST_F(TapKernelTest, HostIoThatEndsTheProgramDisconnectsAtTheNextPoll) {
    AttachManager();
    kernel->Informs(1);
    // The recording space answers the next inform with "exited".
    handlers.exitOnInform = 1;
    unit->SendDcuMessage(TargetWrite(kBase + 0x804, 0x80004000));
    Pump();
    // The order of these three checks matters. Handling the inform leaves the connection up; the
    // IsReady call is the poll that ends it, and it still returns 1.
    EXPECT_EQ(kernel->IsConnected(), 1);
    EXPECT_EQ(kernel->IsReady(), 1);
    EXPECT_EQ(kernel->IsConnected(), 0);
    EXPECT_TRUE(LastRequestBecomes(2));
}

TEST_F(TapKernelTest, EleventhMessageIsReportedAfterTheModulesCall) {
    AttachManager();
    // One more than the trigger queue holds.
    for (int i = 0; i < 11; ++i)
        unit->SendDcuMessage(Bytes{0x07});
    // All eleven arrive inside one request of the module.
    kernel->PeekWord(0x80000000, 1);
    EXPECT_TRUE(handlers.reports.empty());
    EXPECT_EQ(kernel->IsReady(), 1);
    kernel->HandleEvent(kNoWaitHandle);
    // The overflow is only noted during the module's call and reported from HandleEvent. It
    // replaces the queued messages: none of the ten gives a "trigger 7", and the queue is left
    // empty.
    EXPECT_EQ(handlers.reports, Reports{"kernel error 1"});
    EXPECT_STREQ(kernel->ErrorText(), "trigger buffer full");
    EXPECT_TRUE(kernel->Queue().IsEmpty());
}

TEST_F(TapKernelTest, GoFromTheStallStartsTheProgram) {
    AttachManager();
    Start();
    EXPECT_EQ(trapHandler.registers["dcubaseaddr"], kBase);
    // The handler is installed before anything is written to it, and the registers are written
    // back before Resume, since the processor takes them up when it leaves the handler.
    EXPECT_EQ(trapHandler.calls,
              (std::vector<std::string>{"Install(0)", "WriteBack", "SetStarted(1)", "Resume"}));
    EXPECT_EQ(unit->Log().back().opcode, 8);
    EXPECT_EQ(kernel->State() & TapKernel::kHeld, 0u);
    EXPECT_EQ(kernel->IsStopped(), 0);
    // A second go on the running target.
    EXPECT_EQ(kernel->Go(), 0);
    EXPECT_EQ(kernel->ErrorCode(), 7);
    EXPECT_STREQ(kernel->ErrorText(), "not stopped");
    EXPECT_TRUE(handlers.reports.empty());
}

TEST_F(TapKernelTest, StartWithoutTrapHandlerIsRefused) {
    AttachManager();
    handlers.trapHandler = nullptr;
    EXPECT_EQ(kernel->Go(), 0);
    EXPECT_EQ(kernel->ErrorCode(), 7);
    EXPECT_STREQ(kernel->ErrorText(),
                 ": can't get traphandler, TrapHandler or TrapHandlerType variable may be undefined");
    // Reported with 0, unlike the unit's failures, which are reported with 1.
    EXPECT_EQ(handlers.reports, Reports{"kernel error 0"});
}

TEST_F(TapKernelTest, TrapEntryBecomesABreakpointAndGoLeavesTheHandler) {
    AttachManager();
    Start();
    EnterHandler(0x80000120);
    // The address is the handler's iptr, not anything in the unit's message. The kind is 1 because
    // no stop had been requested; StopIsReportedWhenTheHandlerIsEntered shows the 0 of a requested
    // one.
    EXPECT_EQ(handlers.reports, Reports{"breakpoint 1 -992 0x80000120"});
    EXPECT_EQ(kernel->State() & (TapKernel::kStopped | TapKernel::kHeld),
              TapKernel::kStopped | TapKernel::kHeld);
    EXPECT_EQ(kernel->IsStopped(), 1);

    std::uint32_t value = 0;
    EXPECT_EQ(kernel->GetRegister("iptr", &value), 1);
    EXPECT_EQ(value, 0x80000120u);
    EXPECT_EQ(kernel->SetRegister("iptr", 0x80000130), 1);
    EXPECT_EQ(trapHandler.registers["iptr"], 0x80000130u);
    EXPECT_EQ(kernel->PeekPeripheral(0x20000010, 4), 0x5Au);

    trapHandler.calls.clear();
    EXPECT_EQ(kernel->Go(), 1);
    // Unlike the first start there is no Install or SetStarted: the handler is already in place.
    EXPECT_EQ(trapHandler.calls, (std::vector<std::string>{"WriteBack", "Resume"}));
    EXPECT_EQ(kernel->State() & (TapKernel::kStopped | TapKernel::kHeld), 0u);
}

TEST_F(TapKernelTest, StopIsReportedWhenTheHandlerIsEntered) {
    AttachManager();
    Start();
    // A return of 1 means that the stop was requested, not that the processor has stopped; that is
    // known only on entry to the handler.
    EXPECT_EQ(kernel->Stop(), 1);
    EXPECT_TRUE(handlers.reports.empty());
    EnterHandler(0x80000200);
    // The space is told where the processor stopped (it may be a patch of its own), then the
    // request is answered.
    EXPECT_EQ(handlers.reports, (Reports{"breakpoint 0 -992 0x80000200", "stopped"}));
    // Stopped already: nothing more is asked of the unit.
    EXPECT_EQ(kernel->Stop(), 0);
}

TEST_F(TapKernelTest, StepStopsAfterOneInstruction) {
    AttachManager();
    Start();
    EnterHandler(0x80000120);
    handlers.reports.clear();
    EXPECT_EQ(kernel->Step(), 1);
    // The test plays the executed instruction by entering two bytes further on. A finished step is
    // reported just like a breakpoint.
    EnterHandler(0x80000122);
    EXPECT_EQ(handlers.reports, Reports{"breakpoint 1 -992 0x80000122"});
}

TEST_F(TapKernelTest, HandlerEnteredTwiceIsReported) {
    AttachManager();
    Start();
    // An entry count above 1 makes the kernel report an error in place of the breakpoint.
    EnterHandler(0x80000150, 2);
    EXPECT_EQ(handlers.reports, Reports{"kernel error 1"});
    EXPECT_STREQ(kernel->ErrorText(), "BREAKPOINT TRAP HANDLER HAS RE-ENTERED: iptr=0x80000150\n");
}

TEST_F(TapKernelTest, RegistersAndPeripheralsNeedTheHandler) {
    AttachManager();
    std::uint32_t value = 1;
    // The call returns 1 even for an unknown name; the failure is seen in the error code and the
    // report.
    EXPECT_EQ(kernel->GetRegister("r99", &value), 1);
    EXPECT_EQ(kernel->ErrorCode(), 7);
    EXPECT_STREQ(kernel->ErrorText(), "Non existant register");
    // While the program runs (or before the handler holds the processor).
    kernel->PeekPeripheral(0x20000010, 4);
    EXPECT_STREQ(kernel->ErrorText(), "trap handler not running");
    EXPECT_EQ(handlers.reports, (Reports{"kernel error 0", "kernel error 0"}));
}

TEST_F(TapKernelTest, ResetBeforeTheManagerIsDoneAtSetCore) {
    // Installs the handler, so that the reset has something to invalidate.
    ASSERT_EQ(kernel->CheckTrapHandler(), 1);
    trapHandler.calls.clear();
    EXPECT_EQ(kernel->Reset(1), 1);
    EXPECT_EQ(Requests(32).size(), 1u);
    EXPECT_EQ(trapHandler.calls, std::vector<std::string>{"Invalidate"});
    // The pending reset clears the unit's registers once the manager is known.
    unit->WithEngine([](UnitEngine &e) { e.WriteWord(dcu2::kBreakpoint1Props, 0x123); });
    AttachManager();
    // Waits for an answer, so that the clearing writes have arrived before the register is looked
    // at.
    kernel->PeekWord(dcu2::kBreakpoint1Props, 1);
    unit->WithEngine([](UnitEngine &e) { EXPECT_EQ(e.ReadWord(dcu2::kBreakpoint1Props), 0u); });
}

TEST_F(TapKernelTest, DisconnectResumesAHeldProcessor) {
    AttachManager();
    Start();
    EnterHandler(0x80000120);
    trapHandler.calls.clear();
    kernel->Disconnect();
    // The registers are written back and the processor resumed while the handler is still valid;
    // invalidating comes last.
    EXPECT_EQ(trapHandler.calls,
              (std::vector<std::string>{"DisableInforms(1)", "WriteBack", "Resume", "Invalidate"}));
    EXPECT_TRUE(LastRequestBecomes(2));
    EXPECT_EQ(kernel->IsConnected(), 0);
}

TEST_F(TapKernelTest, TraceLinesOfABreakpointStop) {
    AttachManager();
    Start();
    // Switched on only after Start, so that the start's own lines stay out of the captured text.
    traceFlags |= kTraceKernel;
    testing::internal::CaptureStdout();
    EnterHandler(0x80000120);
    const std::string out = testing::internal::GetCapturedStdout();
    traceFlags &= ~kTraceKernel;
    // Each line is searched for separately, so neither their order nor extra lines matter. The
    // address 0x3800 is kBase + 0x800, the one EnterHandler writes to.
    for (const char *line :
         {"Info> TapKernel::OnDcuMessage(0x0)\n",
          "Info> TapKernel::HandleEvent(..) theTriggerQueue.IsNOTEmpty\n",
          "Info> TapKernel::ProcessTrigger - reason (0x00000000) address (0x00003800) value "
          "(0x00000000)\n",
          "Info> TapKernel::ServiceTrapHandlerIfRequired()\n", "Info> GetRegister(iptr) == 0x80000120\n",
          "Info> TapKernel::handlers->HandleBreakpoint(evt=1, id=-992, addr=0x80000120)\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "in\n" << out;
}

} // namespace

TEST_F(TapKernelTest, ProfileTreeComesBackInABufferOfTheCallers) {
    const unsigned char tree[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(kernel->ProfileSendTree(tree, sizeof tree), 1) << kernel->ErrorText();
    // The kernel allocates the buffer and the caller owns it afterwards; it has to be released
    // with free, not delete.
    unsigned char *data = nullptr;
    std::uint32_t size = 0;
    ASSERT_EQ(kernel->ProfileGetTree(&data, &size), 1) << kernel->ErrorText();
    ASSERT_EQ(size, sizeof tree);
    EXPECT_EQ(std::memcmp(data, tree, sizeof tree), 0);
    std::free(data); // as every caller does
}

TEST_F(TapKernelTest, AUnitThatGoesAwayEndsTheConnection) {
    WaitHandle link = kNoWaitHandle;
    // The handle is fetched while the unit still runs, as the loop below needs it after the peer
    // has gone.
    ASSERT_EQ(kernel->GetHandles(&link, 1), 1);
    unit->Stop();
    // The front end's dispatcher finds the link readable for ever once its peer has gone.
    for (int i = 0; i < 400 && handlers.reports.empty(); ++i) {
        // One call may not be enough to notice the loss, so it is repeated until a report comes,
        // at most 400 times with 5 ms between calls, about two seconds of waiting.
        kernel->HandleEvent(link);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(handlers.reports.empty());
    EXPECT_EQ(handlers.reports.back(), "kernel error 1");
    EXPECT_STREQ(kernel->ErrorText(), "target is not responding");
}
