// The real-port backend, on its refusal path only: the test process first
// gives up CAP_SYS_RAWIO for good, so ioperm() cannot succeed and no IN/OUT
// can ever run here.
#include <gtest/gtest.h>

#include <sys/capability.h>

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

TEST(HardwarePorts, UnacquiredRefusesEveryAccess) {
    HardwarePorts ports;
    EXPECT_FALSE(ports.granted());
    EXPECT_THROW(ports.readWord(portReset), EPrivilege);
    EXPECT_THROW(ports.writeByte(portSendEnd, 0), EPrivilege);
}

TEST(HardwarePorts, RefusalWithoutRawIoDropsEverythingAndNeverTouchesAPort) {
    ASSERT_TRUE(DropAllCapabilities().empty());
    ASSERT_FALSE(HasAnyCapability());
    HardwarePorts ports;
    const bool granted = ports.acquire();
    ASSERT_FALSE(granted) << "ioperm() granted without CAP_SYS_RAWIO: stopping before any access";
    EXPECT_TRUE(ports.refusal() == PortRefusal::missingCapability ||
                ports.refusal() == PortRefusal::kernelLockdown ||
                ports.refusal() == PortRefusal::noKernelSupport);
    EXPECT_FALSE(ports.diagnostic().empty());
    if (ports.refusal() == PortRefusal::missingCapability) {
        EXPECT_NE(ports.diagnostic().find("setcap cap_sys_rawio+p"), std::string::npos);
    }
    EXPECT_FALSE(HasAnyCapability());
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
