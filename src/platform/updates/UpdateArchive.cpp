#include "platform/updates/UpdateArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <utility>
#include <zlib.h>

namespace UpdateArchive {

namespace {

constexpr int block = 512;

// The package's bytes, inflated on the fly when it is gzip-compressed.
class Input {
public:
    explicit Input(const QByteArray& data) : data_(data)
    {
        gzip_ = data.size() >= 2 && uchar(data[0]) == 0x1f && uchar(data[1]) == 0x8b;
        if (gzip_) {
            std::memset(&z_, 0, sizeof z_);
            z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
            z_.avail_in = uInt(data.size());
            ok_ = inflateInit2(&z_, 16 + MAX_WBITS) == Z_OK;
        }
    }
    ~Input()
    {
        if (gzip_ && ok_)
            inflateEnd(&z_);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // Fills `out` with exactly `n` bytes; false at the end of the data or on a damaged stream.
    bool read(char* out, qint64 n)
    {
        if (!gzip_) {
            if (n > data_.size() - pos_)
                return false;
            std::memcpy(out, data_.constData() + pos_, size_t(n));
            pos_ += n;
            return true;
        }
        if (!ok_)
            return false;
        z_.next_out = reinterpret_cast<Bytef*>(out);
        z_.avail_out = uInt(n);
        while (z_.avail_out > 0) {
            if (ended_)
                return false;
            const int status = inflate(&z_, Z_NO_FLUSH);
            if (status == Z_STREAM_END)
                ended_ = true;
            else if (status != Z_OK) {
                damaged_ = true;
                return false;
            }
        }
        return true;
    }
    bool damaged() const { return damaged_; }

private:
    const QByteArray& data_;
    qint64 pos_ = 0;
    bool gzip_ = false;
    bool ok_ = true;
    bool ended_ = false;
    bool damaged_ = false;
    z_stream z_;
};

QString field(const char* header, int offset, int size)
{
    const char* start = header + offset;
    const char* end = static_cast<const char*>(std::memchr(start, 0, size_t(size)));
    return QString::fromUtf8(start, int((end ? end : start + size) - start));
}

std::optional<qint64> octal(const char* header, int offset, int size)
{
    // Base-256 sizes (over 8 GiB) are no part of a package of ours.
    if (uchar(header[offset]) & 0x80)
        return std::nullopt;
    qint64 value = 0;
    bool digits = false;
    for (int i = 0; i < size; ++i) {
        const char c = header[offset + i];
        if (c == ' ' && !digits)
            continue;
        if (c < '0' || c > '7')
            break;
        digits = true;
        value = value * 8 + (c - '0');
    }
    return value;
}

bool checksumOk(const char* header)
{
    const auto stored = octal(header, 148, 8);
    qint64 sum = 0;
    for (int i = 0; i < block; ++i)
        sum += (i >= 148 && i < 156) ? ' ' : uchar(header[i]);
    return stored && *stored == sum;
}

// The package's layout: what may appear, and whether as a folder.
bool allowed(const QString& path, bool folder)
{
    if (path == QLatin1String("VERSION") || path == QLatin1String("bin/velmora"))
        return !folder;
    if (path == QLatin1String("bin") || path == QLatin1String("share") || path == QLatin1String("share/velmora"))
        return folder;
    return path.startsWith(QLatin1String("share/velmora/"));
}

// The path of a pax extended header's "path" record, if any.
std::optional<QString> paxPath(const QByteArray& records)
{
    std::optional<QString> path;
    qsizetype pos = 0;
    while (pos < records.size()) {
        const qsizetype space = records.indexOf(' ', pos);
        if (space < 0)
            break;
        bool ok = false;
        const qsizetype length = records.mid(pos, space - pos).toLongLong(&ok);
        if (!ok || length <= 0 || pos + length > records.size())
            break;
        const QByteArray record = records.mid(space + 1, pos + length - space - 2);  // without the newline
        if (record.startsWith("path="))
            path = QString::fromUtf8(record.mid(5));
        pos += length;
    }
    return path;
}

bool fail(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

std::optional<QString> cleanPath(const QString& path)
{
    if (path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    QStringList kept;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        kept << part;
    }
    return kept.join(QLatin1Char('/'));
}

std::optional<QString> unpack(const QByteArray& package, const QString& folder, QString* why)
{
    Input in(package);
    const QDir root(folder);
    char header[block];
    std::optional<QString> longName;
    bool ended = false;
    QByteArray chunk;

    while (!ended) {
        if (!in.read(header, block)) {
            fail(why, in.damaged() ? QStringLiteral("The update package is damaged.") : QStringLiteral("The update package ends early."));
            return std::nullopt;
        }
        if (std::all_of(header, header + block, [](char c) { return c == 0; })) {
            ended = true;
            break;
        }
        if (!checksumOk(header)) {
            fail(why, QStringLiteral("The update package is damaged."));
            return std::nullopt;
        }
        const auto size = octal(header, 124, 12);
        if (!size || *size < 0) {
            fail(why, QStringLiteral("The update package holds an entry too large to take."));
            return std::nullopt;
        }
        const qint64 padded = (*size + block - 1) / block * block;
        const char type = header[156];
        QString name = field(header, 0, 100);
        // The POSIX name prefix; GNU headers ("ustar  ") keep other fields there.
        if (std::memcmp(header + 257, "ustar\0", 6) == 0) {
            const QString prefix = field(header, 345, 155);
            if (!prefix.isEmpty())
                name = prefix + QLatin1Char('/') + name;
        }

        // Long names and extended headers describe the entry that follows.
        if (type == 'L' || type == 'x' || type == 'g') {
            if (*size > 64 * 1024) {
                fail(why, QStringLiteral("The update package is damaged."));
                return std::nullopt;
            }
            QByteArray data(padded, Qt::Uninitialized);
            if (!in.read(data.data(), padded)) {
                fail(why, QStringLiteral("The update package ends early."));
                return std::nullopt;
            }
            data.truncate(*size);
            if (type == 'L')
                longName = QString::fromUtf8(data.left(data.indexOf('\0') < 0 ? data.size() : data.indexOf('\0')));
            else if (type == 'x')
                if (auto path = paxPath(data))
                    longName = std::move(path);
            continue;
        }
        if (longName)
            name = *std::exchange(longName, std::nullopt);

        if (type == '1' || type == '2') {
            fail(why, QStringLiteral("The update package holds a link (%1).").arg(name));
            return std::nullopt;
        }
        const bool folderEntry = type == '5';
        if (!folderEntry && type != '0' && type != '\0' && type != '7') {
            fail(why, QStringLiteral("The update package holds an entry that is neither a file nor a folder (%1).").arg(name));
            return std::nullopt;
        }
        const auto path = cleanPath(name);
        if (!path) {
            fail(why, QStringLiteral("The update package holds a path outside its folder (%1).").arg(name));
            return std::nullopt;
        }
        if (path->isEmpty() && folderEntry)  // "./", the package's own folder
            continue;
        if (!allowed(*path, folderEntry)) {
            fail(why, QStringLiteral("The update package holds an unexpected entry (%1).").arg(name));
            return std::nullopt;
        }

        const QString target = root.filePath(*path);
        if (folderEntry) {
            if (!root.mkpath(*path)) {
                fail(why, QStringLiteral("Could not unpack %1.").arg(*path));
                return std::nullopt;
            }
            QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
            if (padded > 0) {
                // A folder entry carries no data; skip any it claims.
                QByteArray skip(padded, Qt::Uninitialized);
                if (!in.read(skip.data(), padded)) {
                    fail(why, QStringLiteral("The update package ends early."));
                    return std::nullopt;
                }
            }
            continue;
        }

        // A file: its folder first (made as needed), then the file itself, which must be new
        // (no entry twice, never through anything already there).
        const QString parent = QFileInfo(*path).path();
        if (parent != QLatin1String(".") && !root.mkpath(parent)) {
            fail(why, QStringLiteral("Could not unpack %1.").arg(*path));
            return std::nullopt;
        }
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            fail(why, QStringLiteral("Could not unpack %1: %2").arg(*path, file.errorString()));
            return std::nullopt;
        }
        qint64 left = padded;
        qint64 data = *size;
        chunk.resize(64 * block);
        while (left > 0) {
            const qint64 n = std::min<qint64>(left, chunk.size());
            if (!in.read(chunk.data(), n)) {
                fail(why, QStringLiteral("The update package ends early."));
                return std::nullopt;
            }
            const qint64 take = std::min(n, data);
            if (take > 0 && file.write(chunk.constData(), take) != take) {
                fail(why, QStringLiteral("Could not unpack %1: %2").arg(*path, file.errorString()));
                return std::nullopt;
            }
            data -= take;
            left -= n;
        }
        if (!file.flush()) {
            fail(why, QStringLiteral("Could not unpack %1: %2").arg(*path, file.errorString()));
            return std::nullopt;
        }
        const auto mode = octal(header, 100, 8).value_or(0644);
        QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        if (mode & 0111)
            permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        file.setPermissions(permissions);
    }

    // The layout must be whole: the version, the program and its data folder.
    QFile versionFile(root.filePath(QStringLiteral("VERSION")));
    if (!versionFile.open(QIODevice::ReadOnly) || versionFile.size() > 256) {
        fail(why, QStringLiteral("The update package has no version."));
        return std::nullopt;
    }
    const QString version = QString::fromUtf8(versionFile.readAll()).trimmed();
    const QFileInfo program(root.filePath(QStringLiteral("bin/velmora")));
    if (!program.isFile() || program.isSymLink() || !program.isExecutable()) {
        fail(why, QStringLiteral("The update package holds no program."));
        return std::nullopt;
    }
    const QFileInfo data(root.filePath(QStringLiteral("share/velmora")));
    if (!data.isDir() || data.isSymLink()) {
        fail(why, QStringLiteral("The update package holds no data folder."));
        return std::nullopt;
    }
    return version;
}

} // namespace UpdateArchive
