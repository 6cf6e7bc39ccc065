// Text from outside (names, comments and captions a file or a peer gives) as windows show it.
// Painting, measuring and eliding a text costs time and memory by its length on every paint, so a
// name of megabytes would hold the window for minutes; what is shown is bounded, the whole text
// stays in the model and goes to the file.
#pragma once

#include <QString>

// Characters a shown name, comment or caption keeps; a title, menu item or tree cell shows less.
inline constexpr qsizetype ShownTextMax = 300;
// Characters a shown message keeps: its own words and a name or two.
inline constexpr qsizetype ShownMessageMax = 1000;

// `text` itself when it has at most `max` characters; else its head and its tail around "...",
// `max` (at least 3) characters in all, never cutting a surrogate pair in two.
QString ShownText(const QString& text, qsizetype max = ShownTextMax);
