/*
 * Turns a password into its stored Argon2id string at this server's fixed low cost, starting
 * libsodium before each hash and raising on failure.
 */
#include <testing/fakeserver/PasswordHash.h>

#include <sodium.h>

#include <stdexcept>

namespace fakeserver {

namespace {

// in-step: kPasswordHashPrefix
constexpr unsigned long long kPasses = 2;
// 1 MiB, which the hash string records as m=1024 (KiB), matching kPasswordHashPrefix.
constexpr size_t kMemoryBytes = 1024 * 1024;

}  // namespace

QString HashPassword(const QString& aPassword) {
  if (sodium_init() < 0) throw std::runtime_error("The hashing library did not start");
  const QByteArray password = aPassword.toUtf8();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.constData(), static_cast<unsigned long long>(password.size()), kPasses,
                            kMemoryBytes, crypto_pwhash_ALG_ARGON2ID13) != 0)
    throw std::runtime_error("Hashing the password failed (out of memory)");
  // The hash is NUL-terminated ASCII, so Latin-1 reads it up to the terminator.
  return QString::fromLatin1(hash);
}

}  // namespace fakeserver
