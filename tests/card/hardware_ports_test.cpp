// The real-port backend, on its refusal path only: the test process first
// gives up CAP_SYS_RAWIO for good, so the port request cannot succeed and no IN/OUT
// can ever run here.
#include <gtest/gtest.h>

#include <sys/capability.h>

#include <fstream>
#include <map>
#include <string>

#include "card/failures.h"
#include "card/hardware_ports.h"
#include "card/registers.h"

namespace vantrel {
namespace {

bool HasAnyCapability() {
    cap_t now = cap_get_proc();
    cap_t empty = cap_init();
    const bool any = cap_compare(now, empty) != 0;
    cap_free(now);
    cap_free(empty);
    return any;
}

// Gives up CAP_SYS_RAWIO for good, keeping every other capability the test
// process holds (all of them when it runs as root).
void GiveUpRawIo() {
    cap_drop_bound(CAP_SYS_RAWIO);  // fails harmlessly without CAP_SETPCAP
    cap_t caps = cap_get_proc();
    const cap_value_t rawio[] = {CAP_SYS_RAWIO};
    for (cap_flag_t flag : {CAP_EFFECTIVE, CAP_PERMITTED, CAP_INHERITABLE}) {
        cap_set_flag(caps, flag, 1, rawio, CAP_CLEAR);
    }
    cap_set_proc(caps);
    cap_free(caps);
    cap_flag_value_t permitted = CAP_SET;
    caps = cap_get_proc();
    cap_get_flag(caps, CAP_SYS_RAWIO, CAP_PERMITTED, &permitted);
    cap_free(caps);
    ASSERT_EQ(permitted, CAP_CLEAR);
}

bool MayShrinkBoundingSet() {
    cap_t caps = cap_get_proc();
    cap_flag_value_t permitted = CAP_CLEAR;
    cap_get_flag(caps, CAP_SETPCAP, CAP_PERMITTED, &permitted);
    cap_free(caps);
    return permitted == CAP_SET;
}

// The Cap* lines of /proc/self/status, e.g. {"CapEff", "0000000000000000"}.
std::map<std::string, std::string> CapabilityLines() {
    std::map<std::string, std::string> lines;
    std::ifstream status("/proc/self/status");
    std::string key;
    std::string value;
    while (status >> key >> value) {
        if (key.starts_with("Cap")) lines[key.substr(0, key.size() - 1)] = value;
    }
    return lines;
}

TEST(HardwarePorts, UnacquiredRefusesEveryAccess) {
    HardwarePorts ports;
    EXPECT_FALSE(ports.granted());
    EXPECT_THROW(ports.readWord(portReset), EPrivilege);
    EXPECT_THROW(ports.writeByte(portSendEnd, 0), EPrivilege);
}

TEST(HardwarePorts, RefusalWithoutRawIoDropsEverythingAndNeverTouchesAPort) {
    ASSERT_NO_FATAL_FAILURE(GiveUpRawIo());
    const bool shrinkBounding = MayShrinkBoundingSet();
    HardwarePorts ports;
    const bool granted = ports.acquire();
    ASSERT_FALSE(granted) << "port access granted without CAP_SYS_RAWIO: stopping before any access";
    EXPECT_TRUE(ports.refusal() == PortRefusal::missingCapability ||
                ports.refusal() == PortRefusal::kernelLockdown ||
                ports.refusal() == PortRefusal::noKernelSupport);
    EXPECT_FALSE(ports.diagnostic().empty());
    if (ports.refusal() == PortRefusal::missingCapability) {
        EXPECT_NE(ports.diagnostic().find("setcap cap_sys_rawio+p"), std::string::npos);
    }
    EXPECT_FALSE(HasAnyCapability());
    const auto lines = CapabilityLines();
    const std::string none = "0000000000000000";
    EXPECT_EQ(lines.at("CapInh"), none);
    EXPECT_EQ(lines.at("CapPrm"), none);
    EXPECT_EQ(lines.at("CapEff"), none);
    EXPECT_EQ(lines.at("CapAmb"), none);
    if (shrinkBounding) {
        EXPECT_EQ(lines.at("CapBnd"), none);
    }
    try {
        ports.readByte(portStatus);
        FAIL();
    } catch (const EPrivilege& e) {
        EXPECT_STREQ(e.what(), "Instruction privilégiée");
    }
    EXPECT_THROW(ports.writeWord(portSA1, 0x0ABC), EPrivilege);
    EXPECT_THROW(ports.readWord(portResult), EPrivilege);
}

}  // namespace
}  // namespace vantrel
