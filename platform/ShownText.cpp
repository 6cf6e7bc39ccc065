// Bounding shown texts.
#include "platform/ShownText.h"

#include <algorithm>

QString ShownText(const QString& text, qsizetype max)
{
    Q_ASSERT(max >= 3);
    if (text.size() <= max)
        return text;
    static const QString dots = QStringLiteral("...");
    const qsizetype room = std::max<qsizetype>(0, max - dots.size());
    qsizetype head = room - room / 2;
    qsizetype tail = room / 2;
    // Half a character is no character: a cut between the two halves of a pair moves outwards.
    if (head > 0 && text.at(head - 1).isHighSurrogate())
        --head;
    if (tail > 0 && text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.left(head) + dots + text.right(tail);
}
