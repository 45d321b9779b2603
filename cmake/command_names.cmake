# The nine command names, in the order of HashNames (digest/digest.h), for
# the install step, which must know them without running the program; a unit
# test holds the two lists equal.
set(OMNISUM_COMMAND_NAMES
  md5sum sha1sum sha256sum sha384sum sha512sum sha3sum224 sha3sum256 sha3sum384 sha3sum512)
