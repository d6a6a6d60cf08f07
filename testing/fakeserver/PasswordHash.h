#pragma once

#include <QString>

namespace fakeserver {

// The stored form of a password in this server's data sets: Argon2id in the
// same self-describing string form the encryption library makes, so the
// library's QvVerifyHashedPassword checks it, but at the server's own cost
// (two passes over 1 MiB, about a millisecond) instead of the library's
// (two passes over 64 MiB, tens to hundreds of milliseconds). The sample
// users' passwords are public, and the cheap form keeps logins of many
// clients at once quick. Raises std::runtime_error when hashing fails.
QString HashPassword(const QString& aPassword);

// The prefix of every hash HashPassword makes (its algorithm and cost).
inline constexpr char kPasswordHashPrefix[] = "$argon2id$v=19$m=1024,t=2,p=1$";

}  // namespace fakeserver
