// The recorder's icon: 32 × 32, a green trace on a dark screen.
#pragma once

#include <QIcon>

namespace vantrel::scope {

QIcon ScopeIcon();

}  // namespace vantrel::scope
