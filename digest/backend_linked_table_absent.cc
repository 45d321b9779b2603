// For a shared libcrypto, or an archive without the default provider's SHA-3
// tables: no row holds a linked table, so this back-end is never chosen.
#include "digest/backend.h"

namespace omnisum {

const DigestBackend kLinkedTableBackend = {nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace omnisum
