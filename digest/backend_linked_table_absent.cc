// For a shared libcrypto, or an archive without the default provider's SHA-3
// tables: SHA-3 goes to the library back-end.
#include "digest/backend.h"

namespace omnisum {

const DigestBackend kLinkedTableBackend = {nullptr, nullptr, nullptr, nullptr, nullptr};

}  // namespace omnisum
