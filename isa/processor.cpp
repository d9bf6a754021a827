/*
 * Translates core models and families into the numbers and texts of the separate programs, and
 * back. The functions keep no state and can be called in any order. Conversions from an enumerator
 * return a value in each case, because the last one is handled by the default branch; conversions
 * from a number or a text return nullopt for anything unknown. The text lookups compare against
 * the forward functions, so a spelling is changed in one place.
 */
#include "isa/processor.h"

namespace isa {

// C4A and C4B both end in the default branch, so the revision is lost here and a family cannot be
// turned back into a model.
CoreFamily FamilyOf(CoreModel model) {
    switch (model) {
    case CoreModel::C1:
        return CoreFamily::C1;
    case CoreModel::C2:
        return CoreFamily::C2;
    default:
        return CoreFamily::C4;
    }
}

// C1 takes the default branch and gives 4. A new model without its own case would be given 4 too,
// and would then come back as C1.
int SimulatorProcessorType(CoreModel model) {
    switch (model) {
    case CoreModel::C4A:
        return 1;
    case CoreModel::C4B:
        return 2;
    case CoreModel::C2:
        return 3;
    default:
        return 4;
    }
}

// Inverse of SimulatorProcessorType; the two switches must change together. 3 gives C2, while 0
// and 5 give nullopt.
std::optional<CoreModel> ModelFromSimulatorProcessorType(int type) {
    switch (type) {
    case 1:
        return CoreModel::C4A;
    case 2:
        return CoreModel::C4B;
    case 3:
        return CoreModel::C2;
    case 4:
        return CoreModel::C1;
    default:
        return std::nullopt;
    }
}

int DebuggerCoreKind(CoreFamily family) {
    switch (family) {
    case CoreFamily::C1:
        return 1;
    case CoreFamily::C2:
        return 2;
    default:
        return 3;
    }
}

std::optional<CoreFamily> FamilyFromDebuggerCoreKind(int kind) {
    switch (kind) {
    case 1:
        return CoreFamily::C1;
    case 2:
        return CoreFamily::C2;
    case 3:
        return CoreFamily::C4;
    default:
        return std::nullopt;
    }
}

// C4 is 4 here but 3 in DebuggerCoreKind, so the two numbers agree for C1 and C2 and must not be
// interchanged.
int PeripheralCoreNumber(CoreFamily family) {
    switch (family) {
    case CoreFamily::C1:
        return 1;
    case CoreFamily::C2:
        return 2;
    default:
        return 4;
    }
}

const char *MachineName(CoreFamily family) {
    switch (family) {
    case CoreFamily::C1:
        return "qp44c1";
    case CoreFamily::C2:
        return "qp44c2";
    default:
        return "qp44c4";
    }
}

// The match is exact, including case. A new family has to be added to this list as well as to
// MachineName, or its name is not recognised.
std::optional<CoreFamily> FamilyFromMachineName(const std::string &name) {
    for (CoreFamily f : {CoreFamily::C1, CoreFamily::C2, CoreFamily::C4})
        if (name == MachineName(f))
            return f;
    return std::nullopt;
}

std::string DisplayName(CoreFamily family) {
    switch (family) {
    case CoreFamily::C1:
        return "QP44-C1";
    case CoreFamily::C2:
        return "QP44-C2";
    default:
        return "QP44-C4";
    }
}

const char *ProcessorTypeText(CoreModel model) {
    switch (model) {
    case CoreModel::C1:
        return "C1";
    case CoreModel::C2:
        return "C2";
    case CoreModel::C4A:
        return "C4A";
    default:
        return "C4B";
    }
}

std::optional<CoreModel> ModelFromProcessorTypeText(const std::string &text) {
    for (CoreModel m : {CoreModel::C1, CoreModel::C2, CoreModel::C4A, CoreModel::C4B})
        if (text == ProcessorTypeText(m))
            return m;
    return std::nullopt;
}

} // namespace isa
