// The Image menu's commands on an image window: each asks its gates (with their messages) and its
// dialog, runs the window's operation, makes the zoomed copies anew and repaints; a cancelled
// dialog changes nothing.
#pragma once

#include <QString>

class TF_SMDI;

void SharpenCommand(TF_SMDI& w);      // "Sharpen": the amount dialog, then DoSharpen that many times
void SoftenCommand(TF_SMDI& w);       // "Soften": likewise with DoSoften
void AddBorderCommand(TF_SMDI& w);    // "Add Border": single image without measurements
void ResampleCommand(TF_SMDI& w);     // "Resample": likewise
void RotateCommand(TF_SMDI& w);       // "Rotate": likewise; repaints after Cancel too
void AdjustImagesCommand(TF_SMDI& w); // "Adjust image(s)": contrast, brightness, saturation, colour bias
void GrayscaleCommand(TF_SMDI& w);    // "Grayscale image(s)": black and white, gray, bit planes, slicing

// The messages of the commands' gates.
extern const QString SingleImagesText;
extern const QString EmptyProjectText;
extern const QString AspectChangeText; // asked before a resample that changes the aspect ratio
