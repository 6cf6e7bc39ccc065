/*
 * A right-aligned line edit holding one number between FMin and FMax with FDigits decimals,
 * written with the locale's separator as it was when the box was made. Each typed character goes
 * through filterKey, which builds the text the key would produce and lets through only digits, one
 * separator and a leading minus. Enter becomes OnEnterPress, and Escape restores the value the box
 * had at focus-in. On focus-out, an empty, unreadable or out-of-range text restores that value;
 * otherwise the text is reformatted. The bound and digit setters re-clamp the current text through
 * setValue.
 */
#include "controls/TFloatEdit.h"

#include "platform/Delphi.h"
#include "platform/Dialogs.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>

#include <algorithm>

namespace {

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

} // namespace

TFloatEdit::TFloatEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const QString point = QLocale().decimalPoint();
    // The first character of the locale's decimal point, or '.' when the locale gives none.
    fdec = point.isEmpty() ? QLatin1Char('.') : point.at(0);
    // Until setErrorMessage is called, refused values show no message; an empty Fertext would not
    // count as NoText and would show an empty message.
    Fertext = NoText;
    setValue(0.0);
}

double TFloatEdit::Value() const
{
    QString s = text();
    // With fdec ',', both "1,5" and "1.5" read as 1.5.
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    // The box writes the locale's separator, so it must read it back whatever it is.
    s.replace(fdec, QLatin1Char('.'));
    // Partial texts that the key filter allows, such as a lone minus or separator, read as 0.
    if (s.isEmpty() || s == QLatin1String("-") || s == QLatin1String("."))
        s = QStringLiteral("0");
    double v = 0.0;
    if (!TryStrToFloat(s, v))
        v = FMin;
    // For example, with Min 0 and Max 10, the text "12.5" reads as 10.
    return std::clamp(v, FMin, FMax);
}

void TFloatEdit::setValue(double value)
{
    // For example, with Max 100, setValue(250) shows ErrorMessage and writes "100.0" with one
    // decimal.
    if (value > FMax) {
        showError(Fertext);
        value = FMax;
    }
    if (value < FMin) {
        showError(Fertext);
        value = FMin;
    }
    setText(formatFixed(value));
}

void TFloatEdit::setDigits(int digits)
{
    FDigits = std::clamp(digits, 0, 18);
    // Rewrites the text with the new number of decimals, so "3.14" becomes "3.1" when Digits goes
    // to 1.
    setValue(Value());
}

void TFloatEdit::setMin(double value)
{
    if (value == FMin)
        return;
    // An inverted bound is pulled to the other one, which keeps Min at or below Max.
    if (value > FMax) {
        showError(QStringLiteral("Min-Value has to be less than or equal to Max-Value !"));
        value = FMax;
    }
    FMin = value;
    // Value() already clamps to the new bounds, so this setValue never shows a message; it only
    // reformats the text.
    setValue(Value());
}

void TFloatEdit::setMax(double value)
{
    if (value == FMax)
        return;
    if (value < FMin) {
        showError(QStringLiteral("Max-Value has to be greater than or equal to Min-Value !"));
        value = FMin;
    }
    FMax = value;
    setValue(Value());
}

QString TFloatEdit::formatFixed(double value) const
{
    // Formatted with '.', then switched to fdec so the text matches what Value() and the key
    // filter expect.
    QString s = FloatToStrF(value, ffFixed, 18, FDigits);
    s.replace(QLatin1Char('.'), fdec);
    return s;
}

bool TFloatEdit::readWithLocaleSeparator(double& value) const
{
    QString s = text();
    // With another separator in use, a '.' is no decimal point.
    if (fdec != QLatin1Char('.')) {
        // For example, with fdec ',', the text "1.5" is refused on focus-out even though Value()
        // would read it as 1.5.
        if (s.contains(QLatin1Char('.')))
            return false;
        s.replace(fdec, QLatin1Char('.'));
    }
    return TryStrToFloat(s, value);
}

void TFloatEdit::showError(const QString& text)
{
    if (text != NoText)
        ShowMessage(text);
}

void TFloatEdit::takeFocusBack()
{
    selectAll();
    if (isVisible())
        setFocus(Qt::OtherFocusReason);
}

void TFloatEdit::focusInEvent(QFocusEvent* event)
{
    // Kept for Escape and for restoring a refused text on focus-out.
    foldval = Value();
    QLineEdit::focusInEvent(event);
}

void TFloatEdit::focusOutEvent(QFocusEvent* event)
{
    // Switching to another window or opening a menu is no leaving of the box.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        QLineEdit::focusOutEvent(event);
        return;
    }
    QLineEdit::focusOutEvent(event);

    // An empty text is restored silently, without ErrorMessage.
    if (text().isEmpty()) {
        setValue(foldval);
        takeFocusBack();
        return;
    }
    double v = 0.0;
    if (!readWithLocaleSeparator(v) || v < FMin || v > FMax) {
        // The message box runs its own event loop; the box may be gone when it returns.
        const QPointer<TFloatEdit> self(this);
        showError(Fertext);
        if (!self)
            return;
        setValue(foldval);
        takeFocusBack();
        return;
    }
    // v is already within the bounds, so the following setValue only reformats.
    setText(formatFixed(v));
    setValue(Value());
}

TFloatEdit::KeyVerdict TFloatEdit::filterKey(QChar key) const
{
    const QString current = text();
    // s0 is the text with the selection removed and s the text with the key in place; the
    // duplicate checks look at s0, and the position and decimal checks look at s.
    QString s0 = current;
    QString s = current;
    if (hasSelectedText()) {
        const int start = selectionStart();
        const int length = selectedText().size();
        s0.remove(start, length);
        s.replace(start, length, key);
    } else {
        s.insert(cursorPosition(), key);
    }

    if (!isDigit(key) && key != fdec && key != QLatin1Char('-'))
        return KeyVerdict::Swallow;
    // For example, in "12.5" with "5" selected, typing '.' leaves s0 as "12.", which already has a
    // separator, so the key is swallowed.
    if (key == fdec && (s0.contains(fdec) || FDigits == 0))
        return KeyVerdict::Swallow;
    if (key == QLatin1Char('-') && (s0.contains(QLatin1Char('-')) || FMin >= 0.0))
        return KeyVerdict::Swallow;
    const int sep = s.indexOf(fdec);
    // For example, with Digits 1 and the cursor after "3.4", typing '5' gives "3.45" with two
    // decimals, so the key is swallowed.
    if (sep >= 0 && s.size() - sep - 1 > FDigits)
        return KeyVerdict::Swallow;
    if (key == QLatin1Char('-') && !s.startsWith(QLatin1Char('-')))
        return KeyVerdict::Swallow;
    // A minus typed into an empty or fully selected text becomes "-0" with the 0 selected, so the
    // next digit replaces it.
    if (s == QLatin1String("-"))
        return KeyVerdict::MinusZero;
    // A lone separator becomes "0" + fdec + "0" with the last 0 selected.
    if (s == QString(fdec))
        return KeyVerdict::ZeroSeparatorZero;
    return KeyVerdict::Pass;
}

void TFloatEdit::keyPressEvent(QKeyEvent* event)
{
    const QString typed = event->text();
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || typed == QLatin1String("\r")
        || typed == QLatin1String("\n")) {
        // Taken here, so the form's default button does not fire as well.
        event->accept();
        emit OnEnterPress(typed.isEmpty() ? QChar(QLatin1Char('\r')) : typed.at(0));
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        setValue(foldval);
        selectAll();
        QLineEdit::keyPressEvent(event);
        return;
    }
    // Keys without text (arrows, Home, Delete) and control characters (backspace, Ctrl+V) edit
    // as usual.
    if (typed.isEmpty() || (typed.size() == 1 && (typed.at(0) < QLatin1Char(' ') || typed.at(0) == QChar(0x7F)))) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    // A multi-character text from one key event, such as an input-method commit, is dropped whole,
    // since the filter judges one character at a time.
    if (typed.size() != 1) {
        event->accept();
        return;
    }

    switch (filterKey(typed.at(0))) {
    case KeyVerdict::Pass:
        QLineEdit::keyPressEvent(event);
        break;
    case KeyVerdict::Swallow:
        event->accept();
        break;
    case KeyVerdict::MinusZero:
        event->accept();
        setText(QStringLiteral("-0"));
        setSelection(1, 1);
        break;
    case KeyVerdict::ZeroSeparatorZero:
        event->accept();
        setText(QStringLiteral("0") + fdec + QStringLiteral("0"));
        setSelection(2, 1);
        break;
    }
}
