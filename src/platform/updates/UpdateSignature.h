#pragma once

#include <QByteArray>
#include <QString>

// Ed25519 signatures of update packages (libsodium).
namespace UpdateSignature {

// The 32-byte public key from its base64 text; empty when the text is no key.
QByteArray publicKey(const QString& base64);

// True when `signature` (64 bytes) is the signature of `data` by the secret key
// belonging to `publicKey` (32 bytes).
bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKey);

// A new key pair (tests and the release tool): the 32-byte public key and the 64-byte secret key.
struct KeyPair {
    QByteArray publicKey;
    QByteArray secretKey;
};
KeyPair makeKeyPair();
QByteArray sign(const QByteArray& data, const QByteArray& secretKey);

} // namespace UpdateSignature
