// Notes that are hard to show, for the benchmarks of the notes editor and of the idle program: one
// paragraph whose look changes at every character, and long bulleted lists.
#pragma once

#include <QByteArray>
#include <QString>

namespace bench {

inline const QByteArray NotesHeader = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}}\n";

// The character at i of the paragraph of changing looks: in words of six, or one word throughout.
inline char lookChar(int i, bool words)
{
    return words && i % 6 == 5 ? ' ' : char('a' + i % 26);
}

// About the given size of RTF: one paragraph, bold, italic and underline switched on and off in
// turn before every character. Characters, when given, receives how many there are.
inline QByteArray rtfLooks(int kilobytes, bool words, int* characters = nullptr)
{
    static const char* const looks[] = {"\\b ", "\\i ", "\\ul ", "\\b0 ", "\\i0 ", "\\ulnone "};
    QByteArray rtf = NotesHeader + "\\pard\\f0\\fs20 ";
    int i = 0;
    while (rtf.size() < kilobytes * 1024) {
        rtf += looks[i % 6];
        rtf += lookChar(i, words);
        ++i;
    }
    rtf += "\\par\n}\n";
    if (characters)
        *characters = i;
    return rtf;
}

inline QString listItemText(int i)
{
    return QStringLiteral("Core %1: false ring at 1907").arg(i);
}

// A bulleted list, each item in the markup Rtf::write gives a bullet.
inline QByteArray rtfList(int items)
{
    QByteArray rtf = NotesHeader;
    for (int i = 0; i < items; ++i) {
        if (i > 0)
            rtf += "\\par\n";
        rtf += "\\pard{\\pntext\\f0\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\'B7}}\\fi-360\\li360 "
               "{\\f0\\fs20 " + listItemText(i).toLatin1() + '}';
    }
    rtf += "\n}\n";
    return rtf;
}

} // namespace bench
