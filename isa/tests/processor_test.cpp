/*
 * Checks that the conversions between core models, families and their external numbers and texts
 * agree in both directions, and that unknown input selects nothing. One table row per model holds
 * the expected values, and the same loop tests each forward function and its inverse where there
 * is one.
 */
#include "isa/processor.h"

#include <gtest/gtest.h>

using namespace isa;

TEST(ProcessorKinds, EveryModelCrossesAllNumberings) {
    struct Row {
        CoreModel model;
        int simType;
        const char *ptype;
        CoreFamily family;
        int debuggerKind;
        int peripheral;
        const char *machine;
        const char *display;
    };
    // The two C4 rows differ in simulator type and setting text but agree in the family columns,
    // so the inverse lookups by family can be checked on both.
    const Row rows[] = {
        {CoreModel::C1, 4, "C1", CoreFamily::C1, 1, 1, "qp44c1", "QP44-C1"},
        {CoreModel::C2, 3, "C2", CoreFamily::C2, 2, 2, "qp44c2", "QP44-C2"},
        {CoreModel::C4A, 1, "C4A", CoreFamily::C4, 3, 4, "qp44c4", "QP44-C4"},
        {CoreModel::C4B, 2, "C4B", CoreFamily::C4, 3, 4, "qp44c4", "QP44-C4"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.ptype);
        EXPECT_EQ(SimulatorProcessorType(r.model), r.simType);
        // Comparing the optional with a plain value also fails when it is empty, so no separate
        // check is needed.
        EXPECT_EQ(ModelFromSimulatorProcessorType(r.simType), r.model);
        EXPECT_STREQ(ProcessorTypeText(r.model), r.ptype);
        EXPECT_EQ(ModelFromProcessorTypeText(r.ptype), r.model);
        EXPECT_EQ(FamilyOf(r.model), r.family);
        EXPECT_EQ(DebuggerCoreKind(r.family), r.debuggerKind);
        EXPECT_EQ(FamilyFromDebuggerCoreKind(r.debuggerKind), r.family);
        EXPECT_EQ(PeripheralCoreNumber(r.family), r.peripheral);
        EXPECT_STREQ(MachineName(r.family), r.machine);
        EXPECT_EQ(FamilyFromMachineName(r.machine), r.family);
        EXPECT_EQ(DisplayName(r.family), r.display);
    }
}

// "C4" is refused because a model text must name the revision, and "C1 " because blanks are not
// trimmed. "QP44C1" fails on case, as machine names are lower case.
TEST(ProcessorKinds, UnknownNumbersAndTextsSelectNothing) {
    EXPECT_FALSE(ModelFromSimulatorProcessorType(0));
    EXPECT_FALSE(ModelFromSimulatorProcessorType(5));
    EXPECT_FALSE(FamilyFromDebuggerCoreKind(4));
    for (const char *text : {"C4", "c1", "", "C1 ", "C3"})
        EXPECT_FALSE(ModelFromProcessorTypeText(text)) << text;
    EXPECT_FALSE(FamilyFromMachineName("QP44C1"));
}
