// What the tool windows share: the dock widget a form sits in once it can dock, and the sizing
// and showing of a form whether it stands alone, floats in that carrier or is docked.
#pragma once

#include "workspace/WindowValues.h"

class QDockWidget;
class QRect;
class QWidget;

// The dock widget that carries the form; none for a form that stands alone.
QDockWidget* CarrierOf(const QWidget* form);

// Gives the form this height (not below its minimum): alone it is resized, floating its carrier
// is, docked at the bottom or top the frame's dock layout is asked for it. Docked at a side it
// keeps the height of its place in the column.
void SetClientHeight(QWidget* form, int height);

// Shows or hides the form together with its carrier.
void ShowToolWindow(QWidget* form, bool visible);

// The least height of the form's contents while it is docked at a side of the frame, where it
// shares one column with the other docked windows; floating it keeps its own minimum. 0: its own
// minimum holds docked too.
void SetDockedMinimumHeight(QWidget* form, int height);
int DockedMinimumHeight(const QWidget* form);

// Moves and sizes a window to the placement; nothing without a window.
void ApplyPlacement(QWidget* form, const FormPlacement& placement);
// The window's current placement; `placement` stays as it is without a window.
void TakePlacement(const QWidget* form, FormPlacement& placement);

// A dock rectangle of the store from a window's bounds.
DockRect DockRectOf(const QRect& bounds);
