/*
 * Checks the port permission model on its own: IoPermission objects are changed through ioperm()
 * and iopl(), then questioned through allows(). The tests cover the errors returned, the bytes a
 * wide access touches, the level that overrides the bitmap and the independence of copies. Each
 * test builds its own objects, so no permission carries over from one test to the next.
 */
#include "io_bitmap.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace vantrel::trap {
namespace {

struct IopermCase {
    unsigned long from, num;
    bool on, rawIo;
    KernelMode mode;
    int error;
};

TEST(IoPermission, IopermAnswersAsTheKernel) {
    // Rows with several faults fix the order of the checks: a kernel without the call wins over a
    // bad range, and a bad range over a missing capability. So an empty range without the
    // capability still gives ENOSYS under noIoperm.
    const IopermCase cases[] = {
        {0x250, 8, true, true, KernelMode::normal, 0},
        {0x250, 0, true, true, KernelMode::normal, EINVAL},         // empty range
        {0xFFFF, 1, true, true, KernelMode::normal, 0},             // the last port
        {0xFFFF, 2, true, true, KernelMode::normal, EINVAL},        // past IO_BITMAP_BITS
        {~0ul, 2, true, true, KernelMode::normal, EINVAL},          // from + num wraps
        {0x250, 8, true, false, KernelMode::normal, EPERM},         // no CAP_SYS_RAWIO
        {0x250, 8, false, false, KernelMode::normal, 0},            // giving up needs nothing
        {0x250, 8, true, true, KernelMode::lockdown, EPERM},
        {0x250, 8, false, true, KernelMode::lockdown, 0},
        {0x250, 8, true, true, KernelMode::noIoperm, ENOSYS},
        {0x250, 0, true, false, KernelMode::noIoperm, ENOSYS},
        {0x10000, 1, true, false, KernelMode::normal, EINVAL},      // range before capability
    };
    for (const IopermCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.from << " " << c.num << " " << c.on << " " << c.rawIo << " "
                                        << static_cast<int>(c.mode));
        IoPermission permission;
        EXPECT_EQ(permission.ioperm(c.from, c.num, c.on, c.rawIo, c.mode), c.error);
        // A refused call must leave the bitmap as it was, here empty. For ~0ul the cast gives
        // 0xFFFFFFFF, which lies past the bitmap and is refused without a lookup.
        EXPECT_EQ(permission.allows(static_cast<std::uint32_t>(c.from), 1), c.error == 0 && c.on && c.num > 0);
    }
}

TEST(IoPermission, EveryByteOfAnAccessIsChecked) {
    IoPermission permission;
    // Grants 0x250 to 0x256, one short of 0x257: four bytes at 0x253 end on 0x256 and pass, four
    // at 0x254 need 0x257 and fail.
    ASSERT_EQ(permission.ioperm(0x250, 7, true, true, KernelMode::normal), 0);
    struct Access {
        std::uint32_t port;
        unsigned width;
        bool allowed;
    } accesses[] = {
        {0x250, 2, true}, {0x255, 1, true}, {0x255, 2, true}, {0x256, 1, true},
        {0x256, 2, false},  // its high byte is 0x257
        {0x24F, 2, false}, {0x24F, 1, false}, {0x253, 4, true}, {0x254, 4, false},
    };
    for (const Access& a : accesses) {
        SCOPED_TRACE(testing::Message() << std::hex << a.port << " " << a.width);
        EXPECT_EQ(permission.allows(a.port, a.width), a.allowed);
    }
    // Calls add up: this one sets a single bit and keeps the seven before it, so the word at 0x256
    // now has both its bytes.
    ASSERT_EQ(permission.ioperm(0x257, 1, true, true, KernelMode::normal), 0);
    EXPECT_TRUE(permission.allows(0x256, 2));
    ASSERT_EQ(permission.ioperm(0x250, 1, false, false, KernelMode::normal), 0);
    EXPECT_FALSE(permission.allows(0x250, 2));
    EXPECT_TRUE(permission.allows(0x251, 1));
    IoPermission top;
    ASSERT_EQ(top.ioperm(0xFFFF, 1, true, true, KernelMode::normal), 0);
    EXPECT_TRUE(top.allows(0xFFFF, 1));
    EXPECT_FALSE(top.allows(0xFFFF, 2));  // past the last port
}

TEST(IoPermission, IoplThreeGrantsEveryPortAndLoweringGivesItBack) {
    IoPermission permission;
    EXPECT_EQ(permission.iopl(3, false, KernelMode::normal), EPERM);
    EXPECT_EQ(permission.iopl(3, true, KernelMode::lockdown), EPERM);
    EXPECT_EQ(permission.iopl(3, true, KernelMode::noIoperm), ENOSYS);
    EXPECT_EQ(permission.iopl(4, true, KernelMode::normal), EINVAL);
    EXPECT_FALSE(permission.allows(0x80, 1));
    ASSERT_EQ(permission.iopl(3, true, KernelMode::normal), 0);
    EXPECT_TRUE(permission.allows(0x80, 1));
    EXPECT_TRUE(permission.allows(0xFFFE, 2));
    EXPECT_EQ(permission.iopl(0, false, KernelMode::lockdown), 0);  // lowering needs nothing
    // Level 3 never wrote to the bitmap, so back at level 0 the empty bitmap decides again.
    EXPECT_FALSE(permission.allows(0x80, 1));
}

TEST(IoPermission, ACopyIsIndependent) {
    IoPermission parent;
    ASSERT_EQ(parent.ioperm(0x250, 8, true, true, KernelMode::normal), 0);
    IoPermission child = parent;  // clone, fork, vfork
    // The bitmap is held by value, so clearing the parent's bits after the copy leaves the child's
    // set.
    ASSERT_EQ(parent.ioperm(0x250, 8, false, true, KernelMode::normal), 0);
    EXPECT_TRUE(child.allows(0x256, 2));
    EXPECT_FALSE(parent.allows(0x256, 2));
}

}  // namespace
}  // namespace vantrel::trap
