// The settings store's INI file as text: kept as the bytes that were read, with the few values
// the program writes or deletes laid over them. Lines nobody changed go back byte for byte, in
// their place: comments, order, values and sections no version of the program knows. A stray
// value costs its bytes, and 6 bytes of an index when it lies in a key the program reads.
// The dialect is QSettings' INI: "[General]" is the root, a section names the first key level, a
// '\' in a name separates further levels, '%XX' and '%UXXXX' escape characters of names.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QIODevice;

class IniText {
public:
    // Groups are key levels joined by '/' ("" is the root); names are stored names, compared exactly.
    // What a lookup gives: absent, a text, or a value that is not one text (a list, an "@" form of
    // another kind, a quote never closed).
    struct Value {
        bool exists = false;
        bool isText = false;
        bool unclosed = false; // a quote in it is never closed: it is no text
        QString text;
    };
    // How the caller compares names: `fold` must give a name of only ASCII letters, digits and
    // "_-." as its lower case (those are hashed from their bytes, without a text of their own).
    using Fold = QString (*)(const QString& stored);
    explicit IniText(Fold fold);

    void setText(QByteArray text);
    const QByteArray& text() const { return m_text; }
    // False when part of the text is not of the format (a section without ']', a line that is
    // neither a value nor a comment).
    bool wellFormed() const { return m_wellFormed; }

    // The first stored name in `group`, in the file's order, that folds to `folded`; names
    // written here come after those of the text. Empty when there is none.
    QString findName(const QString& group, const QString& folded) const;
    Value value(const QString& group, const QString& stored) const;
    QStringList keys(const QString& group) const;
    QStringList groups(const QString& group) const;
    // The first of groups(group) whose name folds to `folded`; empty when there is none. Cheaper
    // than the whole list: only names that may match are kept.
    QString findChild(const QString& group, const QString& folded) const;
    // Whether any value lives in `group` or below it.
    bool hasContent(const QString& group) const;

    void setValue(const QString& group, const QString& stored, const QString& value);
    void removeValue(const QString& group, const QString& stored);
    void removeGroup(const QString& group); // "" removes everything
    bool changed() const { return !m_edits.empty(); }
    // The same edits laid over `other` (the file as another writer left it meanwhile).
    void replayOnto(IniText& other) const;
    // The text with the edits applied; false when the device failed.
    bool write(QIODevice& out) const;

    static QString unescapeKey(const char* data, qsizetype size);
    static QByteArray escapeKey(const QString& key);
    static QByteArray escapeValue(const QString& value);

private:
    struct Line {
        qsizetype start = 0; // first character, after leading blanks
        qsizetype end = 0;   // one past the last character
        qsizetype equals = -1;
        bool open = false; // a quote never closed before the line's end
    };
    struct Section {
        QString group;        // its key level ("" the root)
        qsizetype header = 0; // where its header line starts; the leading section has none
        qsizetype body = 0;
        qsizetype end = 0;
        bool hasHeader = false;
        bool nested = false; // some name in it holds '\': its values lie in deeper groups
    };
    struct Edit {
        enum Kind { Set, Remove, RemoveGroup } kind;
        QString group;
        QString stored;
        QString value;
    };
    // Where a line's value stands after the edits: untouched, set (index into m_edits), removed.
    struct Fate {
        enum Kind { None, Set, Removed } kind = None;
        int edit = -1;
    };
    // Per group: the lines that hold its values, by a hash of their folded names.
    struct Index;
    struct Writer;

    bool nextLine(qsizetype& pos, qsizetype end, Line& line) const;
    void parse();
    // The group and stored name of a value line in `s`; false for other lines.
    bool nameOf(const Section& s, const Line& line, QString& group, QString& stored) const;
    template <class Visit>
    void forEachValue(const QString& group, bool below, Visit visit) const;
    template <class Wanted>
    QStringList childGroups(const QString& group, Wanted wanted) const;
    const Index& indexOf(const QString& group) const;
    qsizetype indexed(const QString& group, const QString& folded) const;
    qsizetype plainKeyEnd(qsizetype start) const;
    QString nameAt(qsizetype start) const;
    bool sameFold(qsizetype other, const char* key, qsizetype length, const QString& folded) const;
    Fate fate(const QString& group, const QString& stored) const;

    Fold m_fold;
    QByteArray m_text;
    std::vector<Section> m_sections;
    bool m_wellFormed = true;
    std::vector<Edit> m_edits;
    mutable std::map<QString, std::shared_ptr<Index>> m_indexes;
};
