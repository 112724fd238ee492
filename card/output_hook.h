// What runs just before each output write of the converter: the program's
// start code arms the guardian of the outputs there (launch/card_guardian.h),
// so that the converter knows nothing of it.
#pragma once

namespace vantrel {

// hook: called before every send's first write, from any thread; nullptr
// for none. Set before any thread sends.
void SetBeforeOutputWrite(void (*hook)()) noexcept;

// Calls the hook, when one is set.
void BeforeOutputWrite();

}  // namespace vantrel
