// RTF notes: documents as word processors write them (plain, bold and italic, colours, a table,
// Unicode escapes, links, skipped destinations) read with their text and looks intact; what the
// program writes reads back the same; hostile and damaged texts are refused or read as far as
// they go, never crashing and never half-filling the document.
#include "platform/Rtf.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextList>
#include <QTextStream>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

QString textOf(const QByteArray& rtf)
{
    QTextDocument doc;
    const Rtf::ReadResult r = Rtf::read(rtf, doc);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void. A failed read is recorded and whatever text the document holds is still
    // returned, so the caller's comparison reports too.
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    // The raw text keeps no-break spaces and line breaks; paragraphs are told by a newline.
    return doc.toRawText().replace(QChar(0x2029), QLatin1Char('\n'));
}

// The character format at a position of the document's text.
QTextCharFormat formatAt(QTextDocument& doc, int position)
{
    QTextCursor c(&doc);
    // QTextCursor::charFormat reports the format of the character just before the cursor, so the
    // cursor stands one past the wanted character: asking for position 0 places it at 1 and yields
    // the first character's look.
    c.setPosition(position + 1);
    return c.charFormat();
}

int find(const QTextDocument& doc, const QString& text)
{
    // Indices of the plain text line up with document positions, a paragraph break taking one
    // position in both, so the result can be handed straight to formatAt; the result is -1 when
    // the text is absent.
    return int(doc.toPlainText().indexOf(text));
}

TEST(RtfRead, DocumentsAsWordProcessorsWriteThemKeepTheirText)
{
    struct Row {
        const char* name;
        QByteArray rtf;
        QString text;
    };
    const Row rows[] = {
        {"plain, with a header and a generator",
         "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1031{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}\r\n"
         "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
         "\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang7 Ring 1 is narrow.\\par\r\n"
         "Second line\\par\r\n}\r\n",
         QStringLiteral("Ring 1 is narrow.\nSecond line")},
        {"bold and italic",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}}\\f0\\fs24 plain {\\b bold} "
         "\\i italic\\i0  and \\b\\i both\\b0\\i0 .}",
         QStringLiteral("plain bold italic and both.")},
        {"colours",
         "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"
         "\\f0 {\\cf1 red} and {\\cf2 green} and \\cf0 auto\\par}",
         QStringLiteral("red and green and auto")},
        {"a table",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n"
         "\\trowd\\trgaph108\\trleft-108\\cellx1000\\cellx2000\\cellx3000\r\n"
         "\\pard\\intbl Year\\cell Width\\cell Note\\cell\\row\r\n"
         "\\trowd\\trgaph108\\trleft-108\\cellx1000\\cellx2000\\cellx3000\r\n"
         "\\pard\\intbl 1901\\cell 0.52\\cell {\\i frost}\\cell\\row\r\n"
         "\\pard After the table.\\par}",
         QStringLiteral("Year\tWidth\tNote\n1901\t0.52\tfrost\nAfter the table.")},
        {"Unicode escapes, code-page bytes and a surrogate pair",
         "{\\rtf1\\ansi\\ansicpg1252\\uc1 caf\\'e9 \\u8364? Gr\\u252?n \\uc2\\u20320\\'3f\\'3fx \\uc1\\u-10179?\\u-8704? "
         "\\ldblquote q\\rdblquote\\tab t\\~nb}",
         QString::fromUtf8("café € Grün 你x 😀 “q”\tt\u00A0nb")},
        {"a link field",
         "{\\rtf1\\ansi{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/a\"}}{\\fldrslt{\\ul\\cf1 the site}}} after}",
         QStringLiteral("the site after")},
        {"destinations that are not text",
         "{\\rtf1\\ansi{\\info{\\title Secret title}{\\author Someone}}{\\header head}{\\*\\unknownword hidden}"
         "{\\*\\bkmkstart mark}visible{\\*\\bkmkend mark}{\\pntext\\'b7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'b7}}"
         "\\par{\\stylesheet{\\s0 Normal;}}end}",
         QStringLiteral("visible\nend")},
        {"escaped braces and backslashes, line breaks",
         "{\\rtf1 a \\{b\\} \\\\c\\line d}", QString::fromUtf8("a {b} \\c\u2028d")},
        {"a picture in a kind not shown keeps the text around it",
         "{\\rtf1 before{\\*\\shppict{\\pict\\emfblip 0102}}{\\nonshppict{\\pict\\wmetafile8 0304}}after}",
         QStringLiteral("beforeafter")},
    };
    // Every row runs even when an earlier one fails, and SCOPED_TRACE labels each failure with its
    // row's name.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(textOf(r.rtf), r.text);
    }
}

TEST(RtfRead, LooksComeWithTheText)
{
    QTextDocument doc;
    const QByteArray rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
        "{\\colortbl ;\\red255\\green0\\blue0;}"
        "\\f0\\fs20 plain {\\b bold} {\\i italic} {\\ul under} {\\f1\\fs32\\cf1 big}\\par"
        "\\pard\\qc centred\\par\\pard\\qr right\\par"
        "\\pard{\\pntext\\f0\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf0{\\pntxtb\\'B7}}\\fi-360\\li360 one\\par"
        "{\\pntext\\f0\\'B7\\tab}two\\par\\pard"
        "{\\field{\\*\\fldinst{HYPERLINK \"http://example.org\"}}{\\fldrslt{link}}}}";
    // A failed read would leave every later lookup searching an empty document, so the test stops
    // here instead.
    ASSERT_TRUE(Rtf::read(rtf, doc).ok);

    const QTextCharFormat plain = formatAt(doc, find(doc, QStringLiteral("plain")));
    EXPECT_EQ(plain.fontWeight(), QFont::Normal);
    // RTF font sizes are in half points: \fs20 gives 10 points here, and \fs32 further down gives
    // 16.
    EXPECT_EQ(plain.fontPointSize(), 10);
    EXPECT_EQ(plain.fontFamilies().toStringList().value(0), QStringLiteral("Arial"));
    EXPECT_EQ(formatAt(doc, find(doc, QStringLiteral("bold"))).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(doc, find(doc, QStringLiteral("italic"))).fontItalic());
    EXPECT_TRUE(formatAt(doc, find(doc, QStringLiteral("under"))).fontUnderline());
    const QTextCharFormat big = formatAt(doc, find(doc, QStringLiteral("big")));
    EXPECT_EQ(big.fontPointSize(), 16);
    EXPECT_EQ(big.fontFamilies().toStringList().value(0), QStringLiteral("Courier New"));
    EXPECT_EQ(big.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(formatAt(doc, find(doc, QStringLiteral(" bold"))).fontWeight(), QFont::Normal) << "the group ends bold";

    // Block 0 holds the looks, 1 the centred line, 2 the right-aligned line, 3 and 4 the bullets
    // and 5 the link. Only the horizontal bits of the alignment are compared, so a vertical flag
    // cannot spoil the match.
    EXPECT_EQ(doc.findBlockByNumber(1).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(doc.findBlockByNumber(2).blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    ASSERT_NE(doc.findBlockByNumber(3).textList(), nullptr);
    // Both bullet paragraphs must share one QTextList, not two single-item lists, for the editor
    // to show them as one list.
    EXPECT_EQ(doc.findBlockByNumber(3).textList(), doc.findBlockByNumber(4).textList()) << "one list";
    // \pard before the link field resets the paragraph look, so the last paragraph must have left
    // the list.
    EXPECT_EQ(doc.findBlockByNumber(5).textList(), nullptr);
    const QTextCharFormat link = formatAt(doc, find(doc, QStringLiteral("link")));
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("http://example.org"));
}

// A document with everything the editor offers.
void buildSample(QTextDocument& doc)
{
    // The document is cleared first, so the same document can be filled again without old
    // paragraphs or resources staying behind.
    doc.clear();
    QTextCursor c(&doc);
    QTextCharFormat f;
    f.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans")});
    f.setFontPointSize(10);
    // Braces, a backslash and a tab are the characters RTF must escape or write as control words,
    // so the writer has to handle each of them.
    c.insertText(QStringLiteral("Plain {braces} \\ back\tslash "), f);
    QTextCharFormat bold = f;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("bold"), bold);
    QTextCharFormat styled = f;
    styled.setFontItalic(true);
    styled.setFontUnderline(true);
    styled.setForeground(QColor(0, 0, 255));
    styled.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans Mono")});
    styled.setFontPointSize(14);
    // Non-Latin-1 letters, the euro sign and a character outside the Basic Multilingual Plane are
    // all here, so the writer has to escape each of them for its output to stay ASCII.
    c.insertText(QString::fromUtf8(" blue Ünïcödé € 😀"), styled);
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    // insertBlock is given the plain char format, so the new paragraph does not carry on the
    // styled run's look.
    c.insertBlock(centred, f);
    c.insertText(QStringLiteral("centred"), f);
    c.insertBlock(QTextBlockFormat(), f);
    // createList turns the current paragraph, block 2, into the first item of a disc list.
    c.createList(QTextListFormat::ListDisc);
    c.insertText(QStringLiteral("first bullet"), f);
    c.insertBlock(QTextBlockFormat(), f);
    // The block inserted just before starts with a fresh block format outside any list, so it is
    // added to block 2's list by hand to make two items of one list.
    doc.findBlockByNumber(2).textList()->add(c.block());
    c.insertText(QStringLiteral("second bullet"), f);
    c.insertBlock(QTextBlockFormat(), f);
    QTextCharFormat link = f;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/rings?a=1"));
    c.insertText(QStringLiteral("a link"), link);
    c.insertText(QStringLiteral(" picture: "), f);
    QImage picture(6, 4, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    // The image is stored as a 6x4 resource under "sample:1", while the format below asks for it
    // to be shown at 12x8. A round trip must therefore keep both the display size and the pixel
    // data.
    doc.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("sample:1")), picture);
    QTextImageFormat image;
    image.setName(QStringLiteral("sample:1"));
    image.setWidth(12);
    image.setHeight(8);
    c.insertImage(image);
}

TEST(RtfWrite, WhatTheProgramWritesReadsBackTheSame)
{
    QTextDocument original;
    buildSample(original);
    const QByteArray rtf = Rtf::write(original);
    // Any byte at or above 0x80 means some non-ASCII character was written without an escape.
    for (char ch : rtf)
        ASSERT_TRUE(uchar(ch) < 0x80) << "ASCII only";

    QTextDocument back;
    const Rtf::ReadResult r = Rtf::read(rtf, back);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Text and paragraph count are checked before anything else, because the per-position
    // comparison below only makes sense if both documents line up character for character.
    ASSERT_EQ(back.toPlainText(), original.toPlainText());
    ASSERT_EQ(back.blockCount(), original.blockCount());
    for (int b = 0; b < original.blockCount(); ++b) {
        SCOPED_TRACE(b);
        const QTextBlock o = original.findBlockByNumber(b), k = back.findBlockByNumber(b);
        EXPECT_EQ(o.blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                  k.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
        EXPECT_EQ(o.textList() != nullptr, k.textList() != nullptr);
    }
    const int length = int(original.toPlainText().size());
    for (int i = 0; i < length; ++i) {
        SCOPED_TRACE(i);
        const QTextCharFormat o = formatAt(original, i), k = formatAt(back, i);
        ASSERT_EQ(o.isImageFormat(), k.isImageFormat());
        if (o.isImageFormat()) {
            EXPECT_EQ(k.toImageFormat().width(), 12);
            EXPECT_EQ(k.toImageFormat().height(), 8);
            // The name the reader gives the picture may differ from "sample:1", so the pixels are
            // looked up under the name found in the read-back format.
            const QImage shown = back.resource(QTextDocument::ImageResource, QUrl(k.toImageFormat().name())).value<QImage>();
            ASSERT_EQ(shown.size(), QSize(6, 4));
            EXPECT_EQ(shown.pixel(3, 2), qRgb(10, 200, 30));
            continue;
        }
        // Only bold versus not bold is compared, because the reader may use a different weight
        // value for bold than the one set here.
        ASSERT_EQ(o.fontWeight() >= QFont::Bold, k.fontWeight() >= QFont::Bold);
        ASSERT_EQ(o.fontItalic(), k.fontItalic());
        ASSERT_EQ(o.fontUnderline(), k.fontUnderline());
        ASSERT_EQ(o.fontPointSize(), k.fontPointSize());
        ASSERT_EQ(o.fontFamilies().toStringList().value(0), k.fontFamilies().toStringList().value(0));
        // A foreground with no brush means no colour was set. Both sides are turned into an
        // invalid QColor in that case, so "no colour" compares equal to "no colour" and not to
        // black.
        ASSERT_EQ(o.foreground().style() != Qt::NoBrush ? o.foreground().color() : QColor(),
                  k.foreground().style() != Qt::NoBrush ? k.foreground().color() : QColor());
        ASSERT_EQ(o.isAnchor(), k.isAnchor());
        ASSERT_EQ(o.anchorHref(), k.anchorHref());
    }
    // Writing the read-back document must give byte-identical output, so nothing drifts over
    // repeated saves.
    EXPECT_EQ(Rtf::write(back), rtf) << "a second round changes nothing";
}

TEST(RtfWrite, PlainTextsKeepEveryParagraphAndCharacter)
{
    // Edge cases for a plain round trip: no text at all, trailing and lone paragraph breaks,
    // characters RTF escapes, a line separator, a no-break space, a soft hyphen, a control
    // character, a surrogate pair and a lone high surrogate.
    const QString texts[] = {
        QString(), QStringLiteral("a"), QStringLiteral("a\n"), QStringLiteral("\n"), QStringLiteral("a\n\nb\n\n"),
        QStringLiteral("tab\tx {} \\"), QString::fromUtf8("line\u2028break \u00A0nbsp \u00AD soft"),
        QString::fromUtf8("control \x01 chars and 😀 and a lone ") + QChar(0xD800),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QTextDocument doc;
        doc.setPlainText(text);
        QTextDocument back;
        ASSERT_TRUE(Rtf::read(Rtf::write(doc), back).ok);
        // Raw text is compared, not plain text, because toPlainText would turn the no-break space
        // and line separator into ordinary characters and hide a loss.
        EXPECT_EQ(back.toRawText(), doc.toRawText());
    }
}

TEST(RtfRead, RefusedTextsLeaveTheDocumentAsItWas)
{
    struct Row {
        const char* name;
        QByteArray rtf;
        const char* error;
    };
    // The nesting row opens 100000 groups inside the outer one, far past the 200-group limit named
    // in its error.
    const Row rows[] = {
        {"plain text", "Just some notes", "The text is not rich text (RTF)."},
        {"empty", "", "The text is not rich text (RTF)."},
        {"nested too deeply", "{\\rtf1 " + QByteArray(100000, '{') + "deep" + QByteArray(100000, '}') + "}",
         "The text is nested more than 200 groups deep."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("kept"));
        const Rtf::ReadResult result = Rtf::read(r.rtf, doc);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, QString::fromLatin1(r.error));
        // A refused read must not touch the document: the text set beforehand is still all it
        // holds.
        EXPECT_EQ(doc.toPlainText(), QStringLiteral("kept"));
    }
    // 150 groups inside the outer one make 151 levels, under the 200 limit, so the deeply nested
    // text still reads.
    EXPECT_TRUE(textOf("{\\rtf1 " + QByteArray(150, '{') + "deep enough" + QByteArray(150, '}') + "}")
                    == QStringLiteral("deep enough"));
}

TEST(RtfRead, DamagedTextsAreReadAsFarAsTheyGo)
{
    struct Row {
        const char* name;
        QByteArray rtf;
        QString text;
    };
    const Row rows[] = {
        {"cut short in a group", "{\\rtf1 one\\par{\\b two", QStringLiteral("one\ntwo")},
        {"cut short in a control word", "{\\rtf1 one \\pa", QStringLiteral("one ")},
        {"cut short in a hex byte", "{\\rtf1 one\\'e", QStringLiteral("one")},
        {"a backslash at the end", "{\\rtf1 one\\", QStringLiteral("one")},
        {"a parameter of thirty digits", "{\\rtf1\\fs999999999999999999999999999999 big}", QStringLiteral("big")},
        {"a negative Unicode number below the range", "{\\rtf1\\u-99999?x}", QStringLiteral("x")},
        {"a word of a thousand letters", "{\\rtf1\\" + QByteArray(1000, 'a') + " text}", QStringLiteral("text")},
        {"binary data longer than the text", "{\\rtf1 a{\\pict\\pngblip\\bin999999999 xyz}}", QStringLiteral("a")},
        {"a picture of broken data", "{\\rtf1 a{\\pict\\pngblip 89504e470d0a1a0affff}b}", QStringLiteral("ab")},
        {"text after the closing brace", "{\\rtf1 in}out", QStringLiteral("in")},
        {"a stray closing brace in a table", "{\\rtf1\\cell\\row\\row x}", QStringLiteral("\n\nx")},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(textOf(r.rtf), r.text);
    }
}

// What the document cannot hold is named, so the editor can say what a change of the notes loses.
TEST(RtfRead, WhatIsLeftOutIsNamed)
{
    QImage tiny(2, 2, QImage::Format_RGB32);
    tiny.fill(Qt::blue);
    // The PNG is made at run time with QImage, so the picture that must be shown is a valid one.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
    const QString pictures = QStringLiteral("pictures the editor cannot show");
    struct Row { const char* name; QByteArray rtf; QStringList lost; };
    // Each row gives the list of kinds the reader reports as left out. The metafile row holds
    // three such pictures yet expects one entry, and the table row expects "tables" before
    // "pictures", the order the two are met in the text.
    const Row rows[] = {
        {"plain text", "{\\rtf1 just {\\b words}\\par}", {}},
        {"a picture it shows", "{\\rtf1 a{\\pict\\pngblip " + png.toHex() + "}b}", {}},
        {"metafile and device-independent pictures",
         "{\\rtf1 a{\\pict\\wmetafile8 0102}b{\\pict\\dibitmap0 0304}{\\pict\\emfblip 05}}", {pictures}},
        {"a picture whose data is damaged", "{\\rtf1 a{\\pict\\pngblip 0102}b}", {pictures}},
        {"a table, then a picture",
         "{\\rtf1\\trowd\\cellx1000\\pard\\intbl x\\cell\\row{\\pict\\wmetafile8 01}}",
         {QStringLiteral("tables"), pictures}},
        {"an embedded object", "{\\rtf1 a{\\object\\objemb{\\*\\objdata 0102}}b}",
         {QStringLiteral("embedded objects")}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QTextDocument doc;
        const Rtf::ReadResult result = Rtf::read(r.rtf, doc);
        ASSERT_TRUE(result.ok);
        EXPECT_EQ(result.lost, r.lost);
    }
}

TEST(RtfRead, APictureClaimingHugeSizeIsLeftOut)
{
    // A valid PNG header announcing 100000 x 100000 pixels, with no data behind it.
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
    // Width and height are the first two fields of the IHDR chunk (bytes 16 to 23).
    png[16] = 0; png[17] = 1; png[18] = char(0x86); png[19] = char(0xA0);
    png[20] = 0; png[21] = 1; png[22] = char(0x86); png[23] = char(0xA0);
    QTextDocument doc;
    // The header promises a huge image. The read must still succeed, keep the text on both sides
    // and put no picture between them.
    ASSERT_TRUE(Rtf::read("{\\rtf1 a{\\pict\\pngblip " + png.toHex() + "}b}", doc).ok);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("ab"));
}

TEST(RtfRead, EveryPrefixOfADocumentReadsWithoutHarm)
{
    QTextDocument sample;
    buildSample(sample);
    const QByteArray rtf = Rtf::write(sample);
    // Prefixes of every seventh length are read, from nothing up to the whole document, each into
    // a fresh document, so a cut can fall inside a control word, a group or the hex data of the
    // picture.
    for (qsizetype n = 0; n <= rtf.size(); n += 7) {
        QTextDocument doc;
        const Rtf::ReadResult r = Rtf::read(rtf.left(n), doc);
        // Prefixes shorter than five bytes cannot hold the whole "{\rtf" opening, so for them only
        // the absence of a crash is checked, not the result.
        if (n >= 5) {
            ASSERT_TRUE(r.ok) << "at " << n << ": " << r.error.toStdString();
        }
    }
}

// Every paragraph and fragment of a document with everything it looks like, one line each.
QString describe(const QTextDocument& doc)
{
    QString out;
    QTextStream s(&out);
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        // The alignment is printed as Qt's raw flag value (1 left, 2 right, 4 centred, 8
        // justified), and list= is the item count of the paragraph's list, or 0 when it has none.
        s << "para align=" << int(b.blockFormat().alignment()) << " list=" << (b.textList() ? b.textList()->count() : 0)
          << '\n';
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            const QTextCharFormat f = fr.charFormat();
            s << "  ";
            if (f.isImageFormat()) {
                const QTextImageFormat image = f.toImageFormat();
                // A picture is described by its name, the size it is shown at and the pixel size
                // of the resource behind it, so a wrong display size and a missing image both show
                // up.
                const QImage shown = doc.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>();
                s << "image " << image.name() << ' ' << image.width() << 'x' << image.height() << " of "
                  << shown.width() << 'x' << shown.height() << ' ';
            } else {
                s << '[' << fr.text() << "] ";
            }
            // Weight is printed as the raw number (400 normal, 700 bold); the colour and link
            // parts appear only when set, so an unset colour cannot be mistaken for black.
            s << "w" << f.fontWeight() << (f.fontItalic() ? " i" : "") << (f.fontUnderline() ? " u" : "")
              << (f.fontStrikeOut() ? " s" : "") << ' ' << f.fontFamilies().toStringList().join(u',') << ' '
              << f.fontPointSize() << "pt"
              << (f.foreground().style() != Qt::NoBrush ? QStringLiteral(" ") + f.foreground().color().name() : QString())
              << (f.isAnchor() ? QStringLiteral(" -> ") + f.anchorHref() : QString()) << '\n';
        }
    }
    return out;
}

// Fonts, sizes, colours, looks toggled inside and across groups, code-page bytes and Unicode,
// alignment, bullets, a link, a table and a picture between text.
QByteArray mixedNotes()
{
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // Font 1 declares character set 204, and the Cyrillic letters expected in the second paragraph
    // show that its \' bytes are read in that set rather than in the document's code page 1252.
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman\\fcharset204 Times New Roman;}}\r\n"
           "{\\colortbl ;\\red200\\green10\\blue10;\\red0\\green0\\blue255;}\r\n"
           "\\pard\\qc\\f0\\fs28 Title \\b bold\\b0 {\\i ital {\\ul under}} \\strike gone\\strike0 .\\par\r\n"
           "\\pard\\qr\\f1\\fs20 \\'cf\\'f0\\'e8 \\u8364? {\\cf1 red}{\\cf2\\b blue bold}\\cf0  tail\\par\r\n"
           "\\pard{\\pntext\\'B7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}\\f0 first bullet\\par\r\n"
           "{\\pntext\\'B7\\tab}second {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/x\"}}{\\fldrslt{\\ul\\cf2 link}}}"
           " done\\par\r\n"
           "\\pard\\trowd\\cellx1000\\cellx2000\\pard\\intbl A\\cell {\\b B}\\cell\\row\r\n"
           "\\pard\\qj a{\\pict\\pngblip\\picwgoal450\\pichgoal300 "
           + png.toHex()
           + "}{\\b{\\pict\\pngblip "
           + png.toHex()
           + "}} after\\tab x\\line y\\par\r\n"
             "\\plain z\\b\\b0 z}";
}

TEST(RtfRead, AMixedDocumentIsBuiltFragmentByFragment)
{
    // As the reader has always built it: runs of one look are one fragment, the table row's last
    // tab is dropped, each picture is a resource of its own.
    const QString expected = QStringLiteral(
        "para align=4 list=0\n"
        "  [Title ] w400 Arial 14pt\n"
        "  [bold] w700 Arial 14pt\n"
        "  [ital ] w400 i Arial 14pt\n"
        "  [under] w400 i u Arial 14pt\n"
        "  [ ] w400 Arial 14pt\n"
        "  [gone] w400 s Arial 14pt\n"
        "  [.] w400 Arial 14pt\n"
        "para align=2 list=0\n"
        "  [\u041F\u0440\u0438 \u20AC ] w400 Times New Roman 10pt\n"
        "  [red] w400 Times New Roman 10pt #c80a0a\n"
        "  [blue bold] w700 Times New Roman 10pt #0000ff\n"
        "  [ tail] w400 Times New Roman 10pt\n"
        "para align=1 list=2\n"
        "  [first bullet] w400 Arial 10pt\n"
        "para align=1 list=2\n"
        "  [second ] w400 Arial 10pt\n"
        "  [link] w400 u Arial 10pt #0000ff -> https://example.org/x\n"
        "  [ done] w400 Arial 10pt\n"
        "para align=1 list=0\n"
        "  [A\t] w400 Arial 10pt\n"
        "  [B] w700 Arial 10pt\n"
        "para align=8 list=0\n"
        "  [a] w400 Arial 10pt\n"
        "  image rtfpicture:0 30x20 of 3x2 w400 Arial 10pt\n"
        "  image rtfpicture:1 3x2 of 3x2 w700 Arial 10pt\n"
        "  [ after\tx\u2028y] w400 Arial 10pt\n"
        "para align=8 list=0\n"
        "  [zz] w400 Arial 12pt\n");
    // The document is read first on its own, with no editor showing it.
    QTextDocument detached;
    ASSERT_TRUE(Rtf::read(mixedNotes(), detached).ok);
    // Comparing std::string makes gtest print both descriptions in full when they differ.
    EXPECT_EQ(describe(detached).toStdString(), expected.toStdString());

    // A shown editor's document, over notes it showed before, comes out the same.
    QTextEdit editor;
    editor.resize(300, 200);
    editor.show();
    ASSERT_TRUE(Rtf::read(mixedNotes(), *editor.document()).ok);
    // Processing events lets the shown editor lay out the first notes, so the second read has to
    // replace a document the editor has already laid out.
    QCoreApplication::processEvents();
    ASSERT_TRUE(Rtf::read(mixedNotes(), *editor.document()).ok);
    EXPECT_EQ(describe(*editor.document()).toStdString(), expected.toStdString());
    // Reading notes into a document must not mark it modified, or the editor would treat freshly
    // loaded notes as unsaved changes.
    EXPECT_FALSE(editor.document()->isModified());
}

// The text of each paragraph of the document, in order.
QStringList paragraphsOf(const QTextDocument& doc)
{
    QStringList texts;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        texts << b.text();
    return texts;
}

// An editor lays each paragraph out whole: longer ones are divided into pieces it can lay out at
// once, every character and look kept, words kept whole where a blank is near the limit.
TEST(RtfRead, LongParagraphsAreShownDividedWithEveryCharacterAndLook)
{
    const int max = Rtf::MaxShownParagraph;
    QString words; // "abcdef abcdef ...", past twice the limit, no blank just before it
    while (words.size() < 2 * max + 500)
        words += QStringLiteral("abcdef ");
    const QString surrogatePair = QString::fromUtf8("😀");
    struct Row {
        const char* name;
        QByteArray body; // between "{\rtf1\ansi " and "}"
        QString text;    // of all pieces together
        int pieces;
    };
    // Row 2: 2*max+1 letters with no blank cut into max, max and 1, which makes 3 pieces. Row 4:
    // max-1 letters, then a surrogate pair, then "yz", total max+3; cutting at max would split the
    // pair, so the pair starts the second piece. Row 5: max+10 letters make two pieces, and
    // "short" is the third paragraph.
    const Row rows[] = {
        {"just at the limit", QByteArray(max, 'x'), QString(max, QLatin1Char('x')), 1},
        {"one word past it, cut at the limit", QByteArray(2 * max + 1, 'x'), QString(2 * max + 1, QLatin1Char('x')), 3},
        {"words, cut after a blank", words.toLatin1(), words, 3},
        {"a character in two halves across the limit",
         QByteArray(max - 1, 'x') + "\\u-10179?\\u-8704?yz", QString(max - 1, QLatin1Char('x')) + surrogatePair + "yz", 2},
        {"a paragraph after the long one", QByteArray(max + 10, 'x') + "\\par short",
         QString(max + 10, QLatin1Char('x')) + QStringLiteral("short"), 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTextDocument doc;
        const Rtf::ReadResult r = Rtf::read("{\\rtf1\\ansi " + row.body + "}", doc);
        ASSERT_TRUE(r.ok);
        // divided is expected only where a paragraph really was cut: more than one piece and more
        // text than the limit. A single paragraph of exactly max characters is not divided.
        EXPECT_EQ(r.divided, row.pieces > 1 && row.text.size() > max);
        const QStringList pieces = paragraphsOf(doc);
        EXPECT_EQ(pieces.size(), row.pieces);
        EXPECT_EQ(pieces.join(QString()), row.text);
        for (const QString& piece : pieces) {
            EXPECT_LE(piece.size(), max);
            EXPECT_FALSE(piece.isEmpty());
            // A low surrogate at the front of a piece would mean its high half stayed at the end
            // of the piece before.
            EXPECT_FALSE(piece.front().isLowSurrogate()) << "a character was cut in two";
        }
    }
    QTextDocument doc;
    ASSERT_TRUE(Rtf::read("{\\rtf1\\ansi " + words.toLatin1() + "}", doc).ok);
    for (const QString& piece : paragraphsOf(doc).mid(0, 2)) {
        EXPECT_TRUE(piece.endsWith(QLatin1Char(' '))) << "cut inside a word: " << piece.right(12).toStdString();
        // A piece may end early to keep a word whole, but only at a blank within the last eighth
        // of the limit.
        EXPECT_GT(piece.size(), max - max / 8);
    }
}

TEST(RtfRead, ADividedParagraphKeepsItsLooksBulletAlignmentAndPictures)
{
    const int max = Rtf::MaxShownParagraph;
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    // Bold and italic change at every character; a picture stands where the first piece ends.
    QByteArray rtf = "{\\rtf1\\ansi\\pard\\qc{\\pntext\\'B7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}";
    for (int i = 0; i < max; ++i)
        rtf += i % 2 ? "\\b0\\i x" : "\\b\\i0 x";
    rtf += "{\\pict\\pngblip " + png.toHex() + "}";
    for (int i = 0; i < max; ++i)
        rtf += i % 2 ? "\\b0\\i y" : "\\b\\i0 y";
    rtf += "\\par\\pard after}";
    QTextDocument doc;
    const Rtf::ReadResult r = Rtf::read(rtf, doc);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.divided);
    // Two pieces of the long paragraph and the "after" paragraph make three blocks.
    ASSERT_EQ(doc.blockCount(), 3);
    const QTextBlock first = doc.begin(), second = first.next();
    EXPECT_EQ(first.text(), QString(max, QLatin1Char('x')));
    EXPECT_EQ(second.text(), QChar(QChar::ObjectReplacementCharacter) + QString(max, QLatin1Char('y')));
    EXPECT_TRUE(formatAt(doc, second.position()).isImageFormat()) << "the picture begins the second piece";
    for (const QTextBlock& b : {first, second}) {
        EXPECT_EQ(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        EXPECT_NE(b.textList(), nullptr);
    }
    EXPECT_EQ(doc.lastBlock().text(), QStringLiteral("after"));
    EXPECT_EQ(doc.lastBlock().textList(), nullptr);
    // The i-th letter of either kind is bold when i is even, italic when odd.
    const QString text = doc.toPlainText();
    int letter = 0;
    // Only x and y letters are checked; the picture's replacement character and paragraph breaks
    // are skipped.
    for (int at = 0; at < text.size(); ++at) {
        if (text[at] != QLatin1Char('x') && text[at] != QLatin1Char('y'))
            continue;
        // The y letters start again at index 0 of the alternation. The counter is reset at the
        // first y, whose letter count then equals max.
        if (text[at] == QLatin1Char('y') && letter >= max)
            letter = 0;
        const QTextCharFormat f = formatAt(doc, at);
        ASSERT_EQ(f.fontWeight() >= QFont::Bold, letter % 2 == 0) << "at " << at;
        ASSERT_EQ(f.fontItalic(), letter % 2 == 1) << "at " << at;
        ++letter;
    }
}

// A word with no place to break a line at would be searched through again for every line it fills.
TEST(RtfRead, NotesWithAWordTooLongToWrapWrapAnywhere)
{
    const int max = Rtf::MaxWrappedWord;
    // Two halves of max/2+1 letters are each short enough on their own, but together they come to
    // max+2 or more.
    const QByteArray half(max / 2 + 1, 'w');
    struct Row {
        const char* name;
        QByteArray body;
        QTextOption::WrapMode wrap;
    };
    // Each row is read over the previous notes in the same editor, so the wrap mode must be set
    // again on every read. "words again" checks that it returns to word wrapping after a long
    // word. A no-break space does not count as a place to break, while a line break or tab does.
    const Row rows[] = {
        {"words", "ring width ring width", QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"a word just short enough", QByteArray(max, 'w') + " and more", QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"a word too long", "a " + QByteArray(max + 1, 'w') + " b", QTextOption::WrapAnywhere},
        {"words again", "ring width", QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"a no-break space inside a word", half + "\\~" + half, QTextOption::WrapAnywhere},
        {"a long word divided with its paragraph", QByteArray(3 * Rtf::MaxShownParagraph, 'w'), QTextOption::WrapAnywhere},
        {"line breaks in between", half + "\\line " + half + "\\tab " + half, QTextOption::WrapAtWordBoundaryOrAnywhere},
    };
    QTextEdit editor; // the notes follow each other into one shown document
    editor.resize(300, 200);
    editor.show();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Rtf::read("{\\rtf1\\ansi " + row.body + "}", *editor.document()).ok);
        EXPECT_EQ(editor.document()->defaultTextOption().wrapMode(), row.wrap);
    }
}

TEST(RtfRead, ALongBulletedListKeepsEveryBullet)
{
    QByteArray rtf = "{\\rtf1\\ansi\\pard before\\par";
    // Each item restarts the paragraph look with \pard and declares its own bullet, as word
    // processors often write long lists.
    for (int i = 0; i < 300; ++i)
        rtf += "\\pard{\\pntext\\'B7\\tab}{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}\\fi-360\\li360 item " + QByteArray::number(i)
               + "\\par";
    rtf += "\\pard after}";
    QTextDocument doc;
    ASSERT_TRUE(Rtf::read(rtf, doc).ok);
    ASSERT_EQ(doc.blockCount(), 302);
    // Every bulleted paragraph must use the same list format as the first, even though the items
    // are held in several lists.
    const QTextListFormat look = doc.findBlockByNumber(1).textList()->format();
    for (int i = 1; i <= 300; ++i) {
        const QTextList* list = doc.findBlockByNumber(i).textList();
        ASSERT_NE(list, nullptr) << "item " << i - 1;
        EXPECT_EQ(list->format(), look) << "item " << i - 1;
    }
    EXPECT_EQ(look.style(), QTextListFormat::ListDisc);
    // The toolkit marks all items of a list changed whenever one joins it: the bullets are held in
    // lists of at most 64, or reading a long list takes time by the square of its length.
    for (int i = 1; i <= 300; ++i)
        ASSERT_LE(doc.findBlockByNumber(i).textList()->count(), 64) << "item " << i - 1;
    EXPECT_EQ(doc.begin().textList(), nullptr);
    EXPECT_EQ(doc.lastBlock().textList(), nullptr);

    QTextDocument back;
    ASSERT_TRUE(Rtf::read(Rtf::write(doc), back).ok);
    ASSERT_EQ(back.blockCount(), 302);
    for (int i = 0; i < 302; ++i)
        EXPECT_EQ(back.findBlockByNumber(i).textList() != nullptr, i >= 1 && i <= 300) << "paragraph " << i;
}

// A caret blinks twice a second, and each time the paragraph it stands in is drawn anew: one
// with many look changes keeps its layout rather than working them all through again.
TEST(RtfRead, ParagraphsWithManyLookChangesKeepTheirLayout)
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    for (int i = 0; i < 300; ++i)
        rtf += i % 2 ? "\\b0 a" : "\\b a";
    rtf += "\\par\\b0 ";
    // The second paragraph changes its look only ten times, so it is expected to stay uncached.
    for (int i = 0; i < 10; ++i)
        rtf += i % 2 ? "\\i0 plain words " : "\\i plain words ";
    rtf += "\\par}";
    QTextDocument doc;
    ASSERT_TRUE(Rtf::read(rtf, doc).ok);
    ASSERT_EQ(doc.blockCount(), 2);
    EXPECT_TRUE(doc.begin().layout()->cacheEnabled());
    EXPECT_FALSE(doc.lastBlock().layout()->cacheEnabled());
}

// Notes that are not RTF: lines become paragraphs as setPlainText makes them, in the given look,
// within the same bounds.
TEST(RtfReadPlain, LinesBecomeParagraphsAsSetPlainTextMakesThem)
{
    // Line ends include \r\n, a lone \r, a trailing newline, a Unicode paragraph separator and a
    // line separator, each compared with how setPlainText splits the same text.
    const QString texts[] = {
        QString(),
        QStringLiteral("one line"),
        QStringLiteral("a\nb\r\nc\rd"),
        QStringLiteral("a\n"),
        QStringLiteral("\n\n"),
        QStringLiteral("a") + QChar(QChar::ParagraphSeparator) + QStringLiteral("b") + QChar(0x2028) + QStringLiteral("c"),
        QStringLiteral("tab\tand {braces} \\"),
    };
    QTextCharFormat look;
    look.setFontFamilies(QStringList{QStringLiteral("DejaVu Sans Mono")});
    look.setForeground(QColor(200, 10, 10));
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        QTextDocument expected;
        expected.setPlainText(text);
        QTextDocument doc;
        const Rtf::ReadResult r = Rtf::readPlain(text, doc, look);
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(r.divided);
        EXPECT_EQ(doc.toRawText(), expected.toRawText());
        EXPECT_EQ(doc.blockCount(), expected.blockCount());
        // characterCount() counts the final paragraph separator too, so the loop stops before it;
        // separators between lines are skipped, since only characters of text carry the look.
        for (int i = 0; i < doc.characterCount() - 1; ++i) {
            if (doc.characterAt(i) == QChar::ParagraphSeparator)
                continue;
            EXPECT_EQ(formatAt(doc, i).foreground().color(), QColor(200, 10, 10)) << "at " << i;
        }
    }
    const QString longLine = QString(Rtf::MaxShownParagraph * 2 + 1, QLatin1Char('z'));
    QTextDocument doc;
    const Rtf::ReadResult r = Rtf::readPlain(QStringLiteral("first\n") + longLine, doc, look);
    // A line of 2*max+1 characters is divided into 3 pieces, which with "first" make the 4
    // paragraphs checked below.
    EXPECT_TRUE(r.divided);
    EXPECT_EQ(paragraphsOf(doc).mid(1).join(QString()), longLine);
    EXPECT_EQ(doc.blockCount(), 4);
    // The divided pieces hold one unbroken word, so the document wraps anywhere, as the RTF reader
    // does for such words.
    EXPECT_EQ(doc.defaultTextOption().wrapMode(), QTextOption::WrapAnywhere);
}

TEST(RtfRead, AShownEditorScrollsAsFarAsTheNotesItNowShows)
{
    QByteArray longNotes = "{\\rtf1\\ansi ";
    for (int i = 0; i < 200; ++i)
        longNotes += "ring \\b wide\\b0\\par ";
    longNotes += '}';
    QTextEdit editor;
    editor.resize(300, 200);
    editor.show();
    QScrollBar* bar = editor.verticalScrollBar();
    struct Row {
        const char* name;
        QByteArray rtf;
        bool scrolls;
    };
    // Long and short notes alternate in one shown editor, so the scroll range must shrink when
    // shorter notes replace longer ones and grow again afterwards.
    const Row rows[] = {
        {"long notes", longNotes, true},
        {"empty notes after long ones", "{\\rtf1\\ansi }", false},
        {"long notes again", longNotes, true},
        {"long notes over long ones", longNotes, true},
        {"one line after long ones", "{\\rtf1\\ansi one line}", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(Rtf::read(row.rtf, *editor.document()).ok);
        // Processing events lets the editor lay out the new notes and update its scroll bar before
        // the bar is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(bar->maximum() > 0, row.scrolls);
        EXPECT_EQ(bar->isVisible(), row.scrolls);
        // Only the empty notes, at 13 bytes, are shorter than 20. "one line" takes 21 bytes and
        // reads as non-empty text.
        EXPECT_EQ(editor.document()->toPlainText().isEmpty(), row.rtf.size() < 20);
    }
}

} // namespace

namespace {

// Each paragraph's bullet, "*" for one and "." for none.
QString bulletsOf(const QTextDocument& doc)
{
    QString marks;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        marks += b.textList() ? QLatin1Char('*') : QLatin1Char('.');
    return marks;
}

// A paragraph's bullet comes from its numbering group or its list number and stays for the
// paragraphs after it until the paragraph look is reset.
TEST(RtfRead, BulletsLastFromTheirMarkToTheNextReset)
{
    const struct {
        const char* name;
        QByteArray body;
        QString bullets;
    } rows[] = {
        {"numbering group", "\\pard a\\par{\\*\\pn\\pnlvlblt{\\pntxtb\\'B7}}b\\par c\\par\\pard d", QStringLiteral(".**.")},
        {"list numbers", "\\pard\\ls1 a\\par\\pard\\ls0 b\\par\\ls2 c\\par\\pard d", QStringLiteral("*.*.")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QTextDocument doc;
        ASSERT_TRUE(Rtf::read("{\\rtf1\\ansi " + r.body + "}", doc).ok);
        EXPECT_EQ(bulletsOf(doc), r.bullets);
    }
}

// What follows a picture is text of its own, however it was written.
TEST(RtfRead, TextRightAfterAPictureIsKept)
{
    QImage picture(3, 2, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    const struct {
        const char* name;
        QByteArray after;
        QString text;
    } rows[] = {
        {"plain letters", "ring", QStringLiteral("ring")},
        {"a code-page byte", "\\'e9t\\'e9", QStringLiteral("\u00E9t\u00E9")},
        {"a Unicode escape", "\\u8364?5", QStringLiteral("\u20AC5")},
        {"a no-break space", "\\~x", QStringLiteral("\u00A0x")},
        {"a dash", "\\emdash x", QStringLiteral("\u2014x")},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        QTextDocument doc;
        ASSERT_TRUE(Rtf::read("{\\rtf1\\ansi a{\\pict\\pngblip " + png.toHex() + "}" + r.after + "}", doc).ok);
        // The picture stands as one object replacement character between "a" and the text after
        // it, which must come out whole.
        EXPECT_EQ(doc.toRawText(), QStringLiteral("a") + QChar(QChar::ObjectReplacementCharacter) + r.text);
    }
}

} // namespace
