// Mappings of files that another process may shrink under us.
//
// Touching a page of a MAP_SHARED mapping that is past the end of its file
// (the file truncated by someone else) raises SIGBUS, which would end the
// program. A guarded mapping is watched by a SIGBUS handler instead: a fault
// inside it replaces the whole mapping with zero-filled private pages, so
// the access completes, and marks the mapping lost. The owner looks at
// lost() after its accesses and drops what it read meanwhile. A SIGBUS
// anywhere else is handled as before the handler was installed.
#pragma once

#include <cstddef>

namespace vantrel {

class GuardedMapping {
public:
    // Registers [base, base + length), a page-aligned mapping. Throws
    // std::runtime_error when every slot is taken.
    GuardedMapping(void* base, std::size_t length);
    // Unregisters the range (the mapping itself is the owner's to unmap).
    ~GuardedMapping();
    GuardedMapping(const GuardedMapping&) = delete;
    GuardedMapping& operator=(const GuardedMapping&) = delete;

    // Whether a fault has replaced the mapping with zeros.
    bool lost() const;

private:
    int slot_;
};

}  // namespace vantrel
