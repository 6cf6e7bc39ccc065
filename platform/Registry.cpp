// Values are stored as tagged texts ("dword:0000000a", "sz:text", "hex:0a0b") so their kind
// survives the INI file; names are escaped so '/' and '\' never reach the file as key levels.
#include "platform/Registry.h"

#include "platform/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QtDebug>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>

namespace {

const QString kRootKeys[] = {QStringLiteral("SOFTWARE"), QStringLiteral("LUMEK"), QStringLiteral("JEX4")};

const QString kString = QStringLiteral("sz:");
const QString kInteger = QStringLiteral("dword:");
const QString kBinary = QStringLiteral("hex:");

// The empty name is the key's default value; '@' stands for it, so a real '@' is escaped.
QString escapeName(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("@");
    QString out;
    for (QChar c : name) {
        switch (c.unicode()) {
        case '%': out += QLatin1String("%25"); break;
        case '/': out += QLatin1String("%2F"); break;
        case '\\': out += QLatin1String("%5C"); break;
        case '@': out += QLatin1String("%40"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeName(const QString& stored)
{
    if (stored == QLatin1String("@"))
        return QString();
    // Most names hold no escape: they are shared, not copied (a store may hold millions of them).
    if (!stored.contains(QLatin1Char('%')))
        return stored;
    QString out;
    for (int i = 0; i < stored.size(); ++i) {
        if (stored[i] == QLatin1Char('%') && i + 2 < stored.size()) {
            const QString code = stored.mid(i + 1, 2).toUpper();
            const QChar c = code == QLatin1String("25") ? QLatin1Char('%')
                : code == QLatin1String("2F")           ? QLatin1Char('/')
                : code == QLatin1String("5C")           ? QLatin1Char('\\')
                : code == QLatin1String("40")           ? QLatin1Char('@')
                                                        : QChar();
            if (!c.isNull()) {
                out += c;
                i += 2;
                continue;
            }
        }
        out += stored[i];
    }
    return out;
}

// The file as last read; a change tells another writer. A writer that replaces the file (as every
// save here does) gives it another inode, so even one of the same size within the same clock tick
// is seen.
QString fileStamp(const QString& fileName)
{
    struct stat st;
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return QString();
    return QStringLiteral("%1 %2 %3 %4.%5 %6.%7")
        .arg(quint64(st.st_dev))
        .arg(quint64(st.st_ino))
        .arg(qint64(st.st_size))
        .arg(qint64(st.st_mtim.tv_sec))
        .arg(qint64(st.st_mtim.tv_nsec))
        .arg(qint64(st.st_ctim.tv_sec))
        .arg(qint64(st.st_ctim.tv_nsec));
}

// Whether an existing file refuses to be written. Asked by opening it for writing (nothing is
// changed): the permission check then is the one a write meets, with this process's rights.
bool isReadOnly(const QString& fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return errno == EACCES || errno == EPERM || errno == EROFS;
}

QString foldName(const QString& stored)
{
    return unescapeName(stored).toCaseFolded();
}

} // namespace

ERegistryException::ERegistryException(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

struct Registry::Raw {
    TRegDataType type = rdUnknown;
    bool exists = false;
    bool unclosed = false; // a quote in it is never closed
    QString text;
    QByteArray bytes;
    quint32 number = 0;
};

QString Registry::storeFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/LUMEK/JEX4.ini");
}

Registry::Registry()
    : Registry(storeFileName())
{
}

Registry::Registry(const QString& fileName)
    : m_fileName(fileName)
{
}

IniText& Registry::ini() const
{
    if (!m_ini) {
        m_ini = std::make_unique<IniText>(&foldName);
        m_readable = true;
        QFile file(m_fileName);
        if (file.exists()) {
            // Offsets into the text are 32 bits: no settings file comes near 4 GB.
            if (file.size() >= (qint64(1) << 32) - 1 || !file.open(QIODevice::ReadOnly))
                m_readable = false;
            else
                m_ini->setText(file.read(file.size())); // one block of the file's size
        }
        m_stamp = fileStamp(m_fileName);
    }
    return *m_ini;
}

bool Registry::ReadWhole() const
{
    const IniText& text = ini();
    return m_readable && text.wellFormed();
}

Registry::~Registry()
{
    CloseKey();
}

// Lays this store's writes over the file as it is now and writes it whole, or leaves it as it was.
bool Registry::sync()
{
    m_error.clear();
    if (!m_ini || !m_ini->changed())
        return true;
    QLockFile lock(m_fileName + QStringLiteral(".lock"));
    lock.lock();
    // Read again only when another writer changed the file since.
    std::unique_ptr<IniText> now = std::move(m_ini);
    if (m_readable && fileStamp(m_fileName) != m_stamp) {
        auto fresh = std::make_unique<IniText>(&foldName);
        QFile file(m_fileName);
        if (file.exists()) {
            if (!file.open(QIODevice::ReadOnly)) {
                m_error = QStringLiteral("The settings file %1 cannot be read again before it is written: %2")
                              .arg(QDir::toNativeSeparators(m_fileName), file.errorString());
                return false;
            }
            fresh->setText(file.readAll());
        }
        now->replayOnto(*fresh);
        now = std::move(fresh);
    }
    // The file's own mark wins over the folder's leave to replace it: read-only means kept.
    if (isReadOnly(m_fileName)) {
        m_error = QStringLiteral("The settings file %1 is read-only: it can be read, but not written.")
                      .arg(QDir::toNativeSeparators(m_fileName));
        return false;
    }
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    return writeFileAtomically(
               m_fileName, [&](QFileDevice& out, QString&) { return now->write(out); }, &m_error)
        == 0;
}

// The stored spelling of group `name` below `parents`, the first equal to it ignoring case, or its
// escaped form when there is none.
QString Registry::findGroup(const QStringList& parents, const QString& name) const
{
    const QString stored = ini().findChild(parents.join(QLatin1Char('/')), name.toCaseFolded());
    return stored.isEmpty() ? escapeName(name) : stored;
}

// Turns a key path into stored group names below the root; false for keys outside the store.
bool Registry::resolveKey(const QString& key, QStringList& groups) const
{
    QStringList parts;
    for (const QString& part : key.split(QLatin1Char('\\'))) {
        if (!part.isEmpty())
            parts << part;
    }
    QStringList resolved;
    if (key.startsWith(QLatin1Char('\\')) || !m_open) {
        for (const QString& root : kRootKeys) {
            if (parts.isEmpty() || parts.first().compare(root, Qt::CaseInsensitive) != 0)
                return false;
            parts.removeFirst();
        }
    } else {
        resolved = m_current;
    }
    for (const QString& part : parts)
        resolved << findGroup(resolved, part);
    groups = resolved;
    return true;
}

bool Registry::OpenKey(const QString& key, bool canCreate)
{
    QStringList groups;
    if (!resolveKey(key, groups))
        return false;
    const bool rootExists = QFileInfo::exists(m_fileName);
    const bool exists = rootExists && (groups.isEmpty() || ini().hasContent(groups.join(QLatin1Char('/'))));
    if (!exists) {
        if (!canCreate)
            return false;
        // The root key is the file; keys below it come into being with their first value.
        if (!rootExists) {
            QDir().mkpath(QFileInfo(m_fileName).absolutePath());
            QFile file(m_fileName);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
                return false;
        }
    }
    if (m_open)
        CloseKey();
    m_current = groups;
    m_open = true;
    QStringList spelt = {QStringLiteral("\\SOFTWARE\\LUMEK\\JEX4")};
    for (const QString& g : groups)
        spelt << unescapeName(g);
    m_currentPath = spelt.join(QLatin1Char('\\'));
    return true;
}

bool Registry::CloseKey()
{
    if (!m_open)
        return true;
    const bool written = sync();
    if (!written)
        qWarning().noquote() << "Registry:" << m_error;
    m_open = false;
    m_current.clear();
    m_currentPath.clear();
    return written;
}

QString Registry::CurrentPath() const
{
    return m_currentPath;
}

bool Registry::KeyExists(const QString& key) const
{
    QStringList groups;
    if (!resolveKey(key, groups) || !QFileInfo::exists(m_fileName))
        return false;
    return groups.isEmpty() || ini().hasContent(groups.join(QLatin1Char('/')));
}

bool Registry::DeleteKey(const QString& key)
{
    QStringList groups;
    if (!resolveKey(key, groups) || !KeyExists(key))
        return false;
    const bool holdsOpenKey = m_open && m_current.mid(0, groups.size()) == groups;
    ini().removeGroup(groups.join(QLatin1Char('/')));
    sync();
    if (groups.isEmpty())
        QFile::remove(m_fileName);
    // Like a deleted registry key, the open key is gone: later writes fail instead of reviving it.
    if (holdsOpenKey) {
        m_open = false;
        m_current.clear();
        m_currentPath.clear();
    }
    return true;
}

QString Registry::findValue(const QString& name) const
{
    if (!m_open)
        return QString();
    return ini().findName(m_current.join(QLatin1Char('/')), name.toCaseFolded());
}

bool Registry::ValueExists(const QString& name) const
{
    return !findValue(name).isEmpty();
}

bool Registry::DeleteValue(const QString& name)
{
    const QString stored = findValue(name);
    if (stored.isEmpty())
        return false;
    ini().removeValue(m_current.join(QLatin1Char('/')), stored);
    return true;
}

Registry::Raw Registry::readRaw(const QString& name) const
{
    Raw raw;
    const QString stored = findValue(name);
    if (stored.isEmpty())
        return raw;
    raw.exists = true;
    const IniText::Value v = ini().value(m_current.join(QLatin1Char('/')), stored);
    raw.unclosed = v.unclosed;
    if (!v.isText)
        return raw;
    const QString& tagged = v.text;
    if (tagged.startsWith(kString)) {
        raw.type = rdString;
        raw.text = tagged.mid(kString.size());
    } else if (tagged.startsWith(kInteger)) {
        bool ok = false;
        const QString digits = tagged.mid(kInteger.size());
        raw.number = digits.toUInt(&ok, 16);
        if (ok && !digits.isEmpty() && digits.size() <= 8)
            raw.type = rdInteger;
    } else if (tagged.startsWith(kBinary)) {
        const QByteArray hex = tagged.mid(kBinary.size()).toLatin1();
        raw.bytes = QByteArray::fromHex(hex);
        if (hex.size() == raw.bytes.size() * 2)
            raw.type = rdBinary;
    }
    return raw;
}

void Registry::requireOpen(const QString& name) const
{
    if (!m_open)
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

void Registry::writeRaw(const QString& name, const QString& tagged)
{
    requireOpen(name);
    QString stored = findValue(name);
    if (stored.isEmpty())
        stored = escapeName(name);
    ini().setValue(m_current.join(QLatin1Char('/')), stored, tagged);
}

namespace {

[[noreturn]] void readFailed(const QString& name, bool exists, bool unclosed)
{
    if (!exists)
        throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
    if (unclosed)
        throw ERegistryException(QStringLiteral("Invalid data for '%1': a quote in it is never closed").arg(name));
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

} // namespace

int Registry::ReadInteger(const QString& name) const
{
    const Raw raw = readRaw(name);
    if (raw.type != rdInteger)
        readFailed(name, raw.exists, raw.unclosed);
    return static_cast<int>(raw.number);
}

QString Registry::ReadString(const QString& name) const
{
    const Raw raw = readRaw(name);
    if (raw.type != rdString)
        readFailed(name, raw.exists, raw.unclosed);
    return raw.text;
}

bool Registry::ReadBool(const QString& name) const
{
    return ReadInteger(name) != 0;
}

double Registry::ReadFloat(const QString& name) const
{
    const Raw raw = readRaw(name);
    double value = 0;
    if (raw.type != rdBinary || raw.bytes.size() != static_cast<int>(sizeof value))
        readFailed(name, raw.exists, raw.unclosed);
    std::memcpy(&value, raw.bytes.constData(), sizeof value);
    return value;
}

int Registry::ReadBinaryData(const QString& name, void* buffer, int bufSize) const
{
    const Raw raw = readRaw(name);
    if (raw.type != rdBinary || raw.bytes.size() > bufSize)
        readFailed(name, raw.exists, raw.unclosed);
    Q_ASSERT(buffer || raw.bytes.isEmpty());
    if (!raw.bytes.isEmpty())
        std::memcpy(buffer, raw.bytes.constData(), raw.bytes.size());
    return static_cast<int>(raw.bytes.size());
}

int Registry::GetDataSize(const QString& name) const
{
    const Raw raw = readRaw(name);
    switch (raw.type) {
    case rdString:
    case rdExpandString: return static_cast<int>((raw.text.size() + 1) * 2);
    case rdInteger: return 4;
    case rdBinary: return static_cast<int>(raw.bytes.size());
    case rdUnknown: break;
    }
    return -1;
}

void Registry::WriteInteger(const QString& name, int value)
{
    writeRaw(name, kInteger + QStringLiteral("%1").arg(static_cast<quint32>(value), 8, 16, QLatin1Char('0')));
}

void Registry::WriteString(const QString& name, const QString& value)
{
    writeRaw(name, kString + value);
}

void Registry::WriteBool(const QString& name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

void Registry::WriteFloat(const QString& name, double value)
{
    WriteBinaryData(name, &value, sizeof value);
}

void Registry::WriteBinaryData(const QString& name, const void* buffer, int size)
{
    Q_ASSERT(size >= 0 && (buffer || size == 0));
    const QByteArray bytes(static_cast<const char*>(buffer), size);
    writeRaw(name, kBinary + QString::fromLatin1(bytes.toHex()));
}

QStringList Registry::GetValueNames() const
{
    QStringList names;
    if (!m_open)
        return names;
    for (const QString& stored : ini().keys(m_current.join(QLatin1Char('/'))))
        names << unescapeName(stored);
    return names;
}

QStringList Registry::GetKeyNames() const
{
    QStringList names;
    if (!m_open)
        return names;
    for (const QString& stored : ini().groups(m_current.join(QLatin1Char('/'))))
        names << unescapeName(stored);
    return names;
}

TRegDataType Registry::GetDataType(const QString& name) const
{
    return readRaw(name).type;
}
