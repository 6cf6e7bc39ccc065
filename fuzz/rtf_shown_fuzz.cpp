// Notes of a megabyte or more shown in the notes editor and laid out to their end: the input is a
// piece of RTF (first byte even) or of plain text (odd) that is repeated until the notes reach a
// megabyte, so that a small input makes a long list, a paragraph of a million look changes or a
// word without end. Every input must show without a crash or a hang, in paragraphs no longer than
// the editor lays out at once, and come back unchanged while nobody types.
#include "fuzz/FuzzApp.h"
#include "platform/Cp1252.h"
#include "platform/Rtf.h"
#include "project/ErrorLog.h"
#include "workspace/TRichTextEditor.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QByteArray>
#include <QTextBlock>
#include <QTextDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr qsizetype NotesBytes = 1024 * 1024;

TRichTextEditor* editor = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzzing::startFuzzApplication("rtf_shown_fuzz", fuzzing::ScriptedDialogs::Answer::Escape);
    editor = new TRichTextEditor;
    editor->Initialize(false);
    editor->resize(600, 300);
    editor->show();
    // A megabyte takes seconds to show under the sanitizers, one that the editor lays out in time
    // growing faster than the notes takes hours: unless the command line says otherwise, an input
    // that runs this long is a hang. The flags are read after this returns.
    static char timeout[] = "-timeout=120";
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    bool given = false;
    for (char* a : args)
        given = given || std::strncmp(a, "-timeout=", 9) == 0;
    if (!given) {
        args.push_back(timeout);
        args.push_back(nullptr);
        *argv = args.data();
        ++*argc;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const bool plain = data[0] % 2;
    const QByteArray piece(reinterpret_cast<const char*>(data) + 1, qsizetype(size) - 1);
    QByteArray bytes = plain ? QByteArray() : QByteArray("{\\rtf1\\ansi ");
    bytes.reserve(NotesBytes + piece.size() + 2);
    while (bytes.size() < NotesBytes)
        bytes += piece;
    if (!plain)
        bytes += '}';
    const QString notes = Cp1252::toUnicode(bytes); // as a project keeps them

    editor->SetContent(notes);
    QTextDocument* doc = editor->Editor->document();
    doc->documentLayout()->documentSize(); // all of it laid out, not only the first screen
    QCoreApplication::processEvents();
    // Pictures stand in no paragraph's text, so a piece may hold them besides its characters.
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        if (b.length() - 1 > Rtf::MaxShownParagraph + Rtf::MaxPictures)
            std::abort(); // a paragraph longer than the editor lays out at once
    if (editor->GetContent() != notes)
        std::abort(); // untouched notes must go back as they came
    ErrorLog::ClearLog();
    return 0;
}
