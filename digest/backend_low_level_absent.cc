// For a libcrypto built without its deprecated low-level functions: every
// row goes to the library back-end.
#include "digest/backend.h"

namespace omnisum {

const DigestBackend kLowLevelBackend = {nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace omnisum
