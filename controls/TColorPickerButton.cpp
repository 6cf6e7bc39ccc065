// Colour button over the toolkit's colour dialog.
#include "controls/TColorPickerButton.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

// The constructor draws the first swatch itself, because m_color already starts at 0 and a call to
// setColor(0) on a new button returns before updateSwatch.
TColorPickerButton::TColorPickerButton(QWidget* parent)
    : QToolButton(parent)
{
    setIconSize(QSize(40, 14));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    connect(this, &QToolButton::clicked, this, &TColorPickerButton::pick);
    updateSwatch();
}

std::function<std::optional<QColor>(const QColor&, QWidget*)>& TColorPickerButton::chooser()
{
    // A function-local static, so every button shares one chooser through the returned reference;
    // the default maps the invalid colour the dialog returns on cancel to no answer.
    static std::function<std::optional<QColor>(const QColor&, QWidget*)> choose =
        [](const QColor& current, QWidget* parent) -> std::optional<QColor> {
        const QColor c = QColorDialog::getColor(current, parent);
        if (!c.isValid())
            return std::nullopt;
        return c;
    };
    return choose;
}

QColor TColorPickerButton::toQColor(int color)
{
    // TColor keeps red in the low byte: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

int TColorPickerButton::fromQColor(const QColor& color)
{
    // The inverse of toQColor; alpha is dropped.
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

void TColorPickerButton::setColor(int color)
{
    // Only the three colour bytes: the toolkit's system-colour numbers are not offered here.
    color &= 0x00FFFFFF;
    if (color == m_color)
        return;
    m_color = color;
    updateSwatch();
    emit colorChanged(m_color);
}

void TColorPickerButton::pick()
{
    if (const std::optional<QColor> c = chooser()(toQColor(m_color), this))
        setColor(fromQColor(*c));
}

void TColorPickerButton::updateSwatch()
{
    QPixmap pm(iconSize());
    pm.fill(toQColor(m_color));
    QPainter p(&pm);
    p.setPen(Qt::black);
    // The rectangle is shrunk by one so that its right and bottom edges fall inside the pixmap.
    p.drawRect(pm.rect().adjusted(0, 0, -1, -1));
    p.end();
    setIcon(QIcon(pm));
}
