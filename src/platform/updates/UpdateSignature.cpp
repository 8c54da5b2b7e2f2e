#include "platform/updates/UpdateSignature.h"

#include <sodium.h>

namespace UpdateSignature {

namespace {

bool ready()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

} // namespace

QByteArray publicKey(const QString& base64)
{
    const QByteArray key = QByteArray::fromBase64(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return key.size() == crypto_sign_PUBLICKEYBYTES ? key : QByteArray();
}

bool verify(const QByteArray& data, const QByteArray& signature, const QByteArray& key)
{
    if (!ready() || signature.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

KeyPair makeKeyPair()
{
    KeyPair pair;
    if (!ready())
        return pair;
    pair.publicKey.resize(crypto_sign_PUBLICKEYBYTES);
    pair.secretKey.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(pair.publicKey.data()), reinterpret_cast<unsigned char*>(pair.secretKey.data()));
    return pair;
}

QByteArray sign(const QByteArray& data, const QByteArray& secretKey)
{
    if (!ready() || secretKey.size() != crypto_sign_SECRETKEYBYTES)
        return {};
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

} // namespace UpdateSignature
