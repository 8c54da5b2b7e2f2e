// Publishing updates: makes the signing key pair and signs a package into a feed item.
//   velmora-updatesign keygen <secret-key-file>
//       writes a new secret key (kept by the publisher, never in the repository) and prints
//       the public key for the build setting VELMORA_UPDATE_PUBLIC_KEY
//   velmora-updatesign item <secret-key-file> <package> <url> [display version]
//       checks the package (layout, version), signs it and prints its feed item
#include "platform/updates/UpdateArchive.h"
#include "platform/updates/UpdateSignature.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("keygen")) {
        QFile secret(args[2]);
        if (!secret.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return fail(QStringLiteral("Cannot make %1: %2").arg(args[2], secret.errorString()));
        secret.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const auto pair = UpdateSignature::makeKeyPair();
        if (pair.secretKey.isEmpty() || secret.write(pair.secretKey.toBase64() + '\n') < 0 || !secret.flush())
            return fail(QStringLiteral("Cannot write %1").arg(args[2]));
        std::printf("%s\n", pair.publicKey.toBase64().constData());
        return 0;
    }
    if ((args.size() == 5 || args.size() == 6) && args[1] == QLatin1String("item")) {
        QFile secret(args[2]), package(args[3]);
        if (!secret.open(QIODevice::ReadOnly) || !package.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Cannot read the key or the package."));
        const QByteArray key = QByteArray::fromBase64(secret.readAll().trimmed());
        const QByteArray bytes = package.readAll();
        QTemporaryDir check;
        QString why;
        const auto version = UpdateArchive::unpack(bytes, check.path(), &why);
        if (!version)
            return fail(why);
        const QByteArray signature = UpdateSignature::sign(bytes, key);
        if (signature.isEmpty())
            return fail(QStringLiteral("%1 is no secret key.").arg(args[2]));
        QJsonObject item{{QStringLiteral("version"), *version},
                         {QStringLiteral("url"), args[4]},
                         {QStringLiteral("length"), double(bytes.size())},
                         {QStringLiteral("ed25519"), QString::fromLatin1(signature.toBase64())}};
        if (args.size() == 6)
            item.insert(QStringLiteral("displayVersion"), args[5]);
        std::printf("%s", QJsonDocument(item).toJson().constData());
        return 0;
    }
    return fail(QStringLiteral("usage: velmora-updatesign keygen <secret-key-file>\n"
                               "       velmora-updatesign item <secret-key-file> <package> <url> [display version]"));
}
