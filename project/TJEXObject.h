// The positioned objects of a project: TJEXObject and its small descendants (paths, index and
// measurement points, anchor line and points, draw objects) share this pair.
// Owned lists hold unique_ptr; links to objects owned elsewhere are ObjectRefs that read as null
// once their target is gone. A project holds millions of points: each field here is paid for a
// million times, so names given by the numbering and links are a word each.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class QObject;
class DeviceContext;
class TreeNode;
struct ViewTransform;

class TJEXObject;

// What the links to a model object read: the object, or none once it was freed. Made with the
// first link and freed with the last, so an object nothing links to costs no block.
struct ObjectLife {
    TJEXObject* object;
    std::atomic<int> holders; // the links to it

    static void hold(ObjectLife* life)
    {
        if (life)
            life->holders.fetch_add(1, std::memory_order_relaxed);
    }
    static void let(ObjectLife* life)
    {
        if (life && life->holders.fetch_sub(1, std::memory_order_acq_rel) == 1)
            free(life);
    }

private:
    static void free(ObjectLife* life); // the last link went
};

// A non-owning link to a model object that reads as null once the object has been freed, so a
// draw object or control point can never reach a path or image that was deleted under it.
template <class T>
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(T* target) { reset(target); }
    ObjectRef(const ObjectRef& other)
        : m_life(other.m_life)
    {
        ObjectLife::hold(m_life);
    }
    ObjectRef(ObjectRef&& other) noexcept
        : m_life(other.m_life)
    {
        other.m_life = nullptr;
    }
    ~ObjectRef() { ObjectLife::let(m_life); }
    ObjectRef& operator=(const ObjectRef& other)
    {
        ObjectLife::hold(other.m_life);
        ObjectLife::let(m_life);
        m_life = other.m_life;
        return *this;
    }
    ObjectRef& operator=(ObjectRef&& other) noexcept
    {
        if (this != &other) {
            ObjectLife::let(m_life);
            m_life = other.m_life;
            other.m_life = nullptr;
        }
        return *this;
    }
    ObjectRef& operator=(T* target)
    {
        reset(target);
        return *this;
    }

    T* get() const { return m_life ? static_cast<T*>(m_life->object) : nullptr; }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }

private:
    void reset(T* target);

    ObjectLife* m_life = nullptr;
};

// A name or comment of a model object, a word wide. An index or measurement point is named by the
// document's numbering ("Index n", "M n"): such a name is its number, and its text is made when it
// is read. Any other text is held apart, and an empty one is nothing. Reads and compares as the
// text.
class ObjectText {
public:
    ObjectText() = default;
    explicit ObjectText(const QString& text) { setText(text); }
    ObjectText(const ObjectText& other);
    ObjectText(ObjectText&& other) noexcept
        : m_bits(other.m_bits)
    {
        other.m_bits = 0;
    }
    ~ObjectText() { clear(); }
    ObjectText& operator=(const ObjectText& other);
    ObjectText& operator=(ObjectText&& other) noexcept;
    ObjectText& operator=(const QString& text)
    {
        clear();
        setText(text);
        return *this;
    }

    QString text() const;
    operator QString() const { return text(); }
    bool isEmpty() const { return m_bits == 0 || (!numbered() && textPointer()->isEmpty()); }
    qsizetype size() const { return text().size(); }
    std::string toStdString() const { return text().toStdString(); }
    QByteArray toUtf8() const { return text().toUtf8(); }
    // A numbered name's text into `out`, which holds NumberedChars; returns its length, or -1 and
    // writes nothing for a name with a text of its own. For writers of many names.
    static constexpr int NumberedChars = 32;
    int numberedLatin1(char* out) const;

    friend bool operator==(const ObjectText& a, const ObjectText& b) { return a.m_bits == b.m_bits || a.text() == b.text(); }
    friend bool operator==(const ObjectText& a, const QString& b) { return a.text() == b; }
    friend bool operator==(const QString& a, const ObjectText& b) { return a == b.text(); }
    friend bool operator==(const ObjectText& a, const char* b) { return a.text() == QString::fromUtf8(b); }
    friend bool operator!=(const ObjectText& a, const ObjectText& b) { return !(a == b); }
    friend bool operator!=(const ObjectText& a, const QString& b) { return !(a == b); }
    friend bool operator!=(const QString& a, const ObjectText& b) { return !(a == b); }
    friend QString operator+(const QString& a, const ObjectText& b) { return a + b.text(); }
    friend QString operator+(const ObjectText& a, const QString& b) { return a.text() + b; }
    friend std::ostream& operator<<(std::ostream& out, const ObjectText& name) { return out << name.toStdString(); }

private:
    friend class ProjectDocument;
    // The numbering's kinds of name.
    enum class Numbered : quintptr { Index = 1, Measurement = 3 };

    // 0: no name; low bit set: numbered, the next bit its kind, the bits above its number; else the
    // owned text.
    bool numbered() const { return m_bits & 1; }
    QString* textPointer() const { return reinterpret_cast<QString*>(m_bits); }
    void setText(const QString& text);
    void clear();
    void setNumber(Numbered kind, int number)
    {
        clear();
        m_bits = quintptr(number) << 2 | quintptr(kind);
    }
    // The number of a name of that kind; 0 for any other name.
    int number(Numbered kind) const { return (m_bits & 3) == quintptr(kind) ? int(m_bits >> 2) : 0; }

    quintptr m_bits = 0;
};

// Base of every positioned object. The two Draw slots are abstract: a class that does not
// override a slot throws when it is called.
class TJEXObject {
public:
    TJEXObject() = default;
    TJEXObject(const TJEXObject&) = delete;
    TJEXObject& operator=(const TJEXObject&) = delete;
    virtual ~TJEXObject();

    // Draws onto a device context in the screen pixels of the view `f` and returns the object's
    // screen point.
    virtual QPoint Draw(const ViewTransform* f, DeviceContext* ACanvas);
    virtual QPoint Draw(const ViewTransform* f, DeviceContext* ACanvas, bool Pith);

    QPoint Pos; // canvas pixels
    ObjectText Name;
    ObjectText Comment;
    bool expanded = false;
    bool selected = false;
    bool FirstVisible = false; // set on points from the older file format; nothing reads it
    bool SapWood = false;
    double distance = 0.0; // pixels to the previous point of the path; double keeps every digit a canvas distance has
    TreeNode* Node = nullptr; // measurement-tree node showing the object; set and cleared by the tree window

    // What links to the object read, held for the link asking.
    ObjectLife* life() const;

private:
    friend struct ObjectLife;
    mutable ObjectLife* m_life = nullptr; // none while nothing links to the object
};

template <class T>
void ObjectRef<T>::reset(T* target)
{
    ObjectLife* life = target ? static_cast<const TJEXObject*>(target)->life() : nullptr; // held
    ObjectLife::let(m_life);
    m_life = life;
}

class TIndex;
class TMeasurement;
class TAnchorPoint;

class TPath : public TJEXObject {
public:
    TPath();
    ~TPath() override;

    std::vector<std::unique_ptr<TIndex>> ObjectList; // index points in path order
    bool visible = true;
    QString GUID; // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", the key the TCP link names a path by
    bool Pith = false; // the path starts at the pith
};

class TIndex : public TJEXObject {
public:
    TIndex();
    ~TIndex() override;

    QPoint Draw(const ViewTransform* f, DeviceContext* ACanvas) override;
    QPoint Draw(const ViewTransform* f, DeviceContext* ACanvas, bool Pith) override; // the path's first point at the pith

    ObjectRef<TPath> Path;
    std::vector<std::unique_ptr<TMeasurement>> ObjectList; // measurement points up to the next index point

private:
    friend class ProjectDocument;
    int m_before = 0; // measurement points before it in its path, as the document last numbered them
};

// One ring border.
class TMeasurement : public TJEXObject {
public:
    using TJEXObject::Draw;
    QPoint Draw(const ViewTransform* f, DeviceContext* ACanvas) override;

    ObjectRef<TPath> Path;
    ObjectRef<TIndex> Index; // the index point it follows
};

class TAnchorLine : public TJEXObject {
public:
    TAnchorLine();
    ~TAnchorLine() override;

    using TJEXObject::Draw;
    QPoint Draw(const ViewTransform* f, DeviceContext* ACanvas) override;

    int Count() const;
    void Clear();

    std::vector<std::unique_ptr<TAnchorPoint>> AnchorPoints;
};

class TAnchorPoint : public TJEXObject {
public:
    using TJEXObject::Draw;
    QPoint Draw(const ViewTransform* f, DeviceContext* ACanvas) override;

    ObjectRef<TAnchorLine> AnchorLine;
    bool Active = false;
};

class TDrawObject : public TJEXObject {
public:
    ObjectRef<TPath> Path;     // may be none
    QPointer<QObject> MDIForm; // the image window holding the object
};

class TArrow : public TDrawObject {
public:
    using TJEXObject::Draw;
    QPoint Draw(const ViewTransform* f, DeviceContext* ACanvas) override;

    QPoint x1; // base, canvas pixels
    QPoint x2; // tip, canvas pixels
    int Color = 0; // $00BBGGRR
    int Width = 0; // canvas pixels; also sets the caption size
    int TipWidth = 0;
    int BaseWidth = 0;
    quint8 TipType = 0;  // 0 none, 1 dot, 2 bar, 3 arrow head
    quint8 BaseType = 0; // same codes
    QString caption;
    bool Selected = false; // the draw-object editor's own flag, apart from TJEXObject::selected
};

class TRectangle : public TDrawObject {
public:
    using TJEXObject::Draw;
    QPoint Draw(const ViewTransform* f, DeviceContext* ACanvas) override;

    QPoint x1; // corners in any order, canvas pixels
    QPoint x2;
    int PColor = 0; // outline, $00BBGGRR
    int BColor = 0; // fill, $00BBGGRR
    bool Selected = false; // the draw-object editor's own flag, apart from TJEXObject::selected
    bool Transparent = false;
    int PWidth = 0; // canvas pixels
};
