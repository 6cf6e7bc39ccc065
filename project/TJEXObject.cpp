// Construction, destruction and the abstract Draw slots of the positioned objects, their names and
// what their links read.
#include "project/TJEXObject.h"

#include "project/Helpers.h"

#include <charconv>
#include <cstring>
#include <stdexcept>

namespace {

[[noreturn]] void abstractError()
{
    throw std::logic_error("Abstract Error");
}

} // namespace

// ---- names ----

ObjectText::ObjectText(const ObjectText& other)
{
    // A numbered name owns nothing, so its bits are copied. An owned text is copied into a new
    // QString, so each ObjectText deletes only its own.
    if (other.numbered())
        m_bits = other.m_bits;
    else if (other.m_bits)
        setText(*other.textPointer());
}

ObjectText& ObjectText::operator=(const ObjectText& other)
{
    if (this != &other) {
        // Frees any text this one owns before taking the other's; the self check keeps a
        // self-assignment from deleting the text it would copy.
        clear();
        if (other.numbered())
            m_bits = other.m_bits;
        else if (other.m_bits)
            setText(*other.textPointer());
    }
    return *this;
}

ObjectText& ObjectText::operator=(ObjectText&& other) noexcept
{
    if (this != &other) {
        clear();
        // Takes the bits as they are and zeroes the source, so the source's destructor frees
        // nothing.
        m_bits = other.m_bits;
        other.m_bits = 0;
    }
    return *this;
}

void ObjectText::setText(const QString& text)
{
    // No text costs nothing; an owned text is aligned, so its low bits are free for the numbered.
    m_bits = text.isEmpty() ? 0 : reinterpret_cast<quintptr>(new QString(text));
}

void ObjectText::clear()
{
    // Zero and numbered bits own no QString; only a pointer is deleted.
    if (m_bits && !numbered())
        delete textPointer();
    m_bits = 0;
}

QString ObjectText::text() const
{
    if (!numbered())
        return m_bits ? *textPointer() : QString();
    // The number sits above the two kind bits: Measurement (3) number 5 is stored as 5 << 2 | 3 =
    // 23 and reads as "M 5", while Index 7 is stored as 29 and reads as "Index 7".
    const int n = int(m_bits >> 2);
    return ((m_bits & 3) == quintptr(Numbered::Index) ? QStringLiteral("Index ") : QStringLiteral("M ")) + QString::number(n);
}

int ObjectText::numberedLatin1(char* out) const
{
    if (!numbered())
        return -1;
    const char* prefix = (m_bits & 3) == quintptr(Numbered::Index) ? "Index " : "M ";
    const int length = int(std::strlen(prefix));
    std::memcpy(out, prefix, size_t(length));
    // The digits follow the prefix, so "Index 12" returns 8; to_chars is bounded by NumberedChars.
    return int(std::to_chars(out + length, out + NumberedChars, m_bits >> 2).ptr - out);
}

// ---- objects ----

TJEXObject::~TJEXObject()
{
    if (m_life)
        m_life->object = nullptr; // the links read none from now on; the last of them frees it
}

QPoint TJEXObject::Draw(const ViewTransform*, DeviceContext*)
{
    abstractError();
}

QPoint TJEXObject::Draw(const ViewTransform*, DeviceContext*, bool)
{
    abstractError();
}

ObjectLife* TJEXObject::life() const
{
    // An existing block gains a holder for the caller; a new one starts with the caller as its one
    // holder.
    if (m_life)
        ObjectLife::hold(m_life);
    else
        m_life = new ObjectLife{const_cast<TJEXObject*>(this), 1};
    return m_life;
}

void ObjectLife::free(ObjectLife* life)
{
    // A still-living object forgets the block, so its next link makes a new one.
    if (life->object)
        life->object->m_life = nullptr;
    delete life;
}

TPath::TPath()
    : GUID(NewGUIDString())
{
    expanded = true;
}

TPath::~TPath() = default;

TIndex::TIndex()
{
    expanded = true;
}

TIndex::~TIndex() = default;

TAnchorLine::TAnchorLine()
{
    Name = QStringLiteral("Anchor points");
}

TAnchorLine::~TAnchorLine()
{
    Clear();
}

QPoint TAnchorLine::Draw(const ViewTransform*, DeviceContext*)
{
    return QPoint();
}

int TAnchorLine::Count() const
{
    return int(AnchorPoints.size());
}

void TAnchorLine::Clear()
{
    AnchorPoints.clear();
}
