// The project file readers and writers for an image window: the window's document is read or
// written, while the window's progress box, tree, captions and questions follow.
#pragma once

#include "project/JEX3Project.h"
#include "project/ProjectXML.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class ProjectDocument;
class QIODevice;
class TF_SMDI;

// Writes the project of the window, replacing the file only when the whole document was written.
// 0 written (the project is no longer marked changed); -1 not written (an error box has told the
// user why, or the user chose not to replace another program's changes; an existing file is as it
// was).
int SaveProjectXML(TF_SMDI* window, const QString& fileName, bool showProgress);

// Reads the project file into `read`, a document no window shows, on a worker: the windows keep
// answering meanwhile, the progress box shows after a moment with its Cancel, and the read's
// questions (a missing image) and the boxes at its end are shown on this thread, above the box.
// `gone`, when given, says that the project is no longer wanted (whatever it was for went, or the
// program closes), which stops the read. One of the results of the reader; for ProjectRead and
// ProjectReadDamaged a window takes the project over (TakeOverProject). `notes`, when given,
// receives one line for each damaged part left out or repaired, and the reason of a failure.
int ReadProjectAway(ProjectDocument& read, const QString& fileName, const std::function<bool()>& gone = {},
                    QStringList* notes = nullptr);

// The window takes over a project read elsewhere: what it held goes, and it shows the project
// with the view the file gave. `fillTree` false leaves the tree to whoever announces the project
// as loaded next, which fills it again: building it twice doubled what a large project waited.
void TakeOverProject(TF_SMDI* window, ProjectDocument& read, bool fillTree = true);

// Reads the file away from the window's thread, as ReadProjectAway, and lets the window take the
// project over when the read is kept (ProjectRead, ProjectReadDamaged); otherwise, or when the
// window closed meanwhile (ProjectCancelled), the window is as it was.
int LoadProjectXML(TF_SMDI* window, const QString& fileName, QStringList* notes = nullptr);

// The same from memory; `fileName` is the name the project takes, whose folder is offered when an
// image has to be located.
int LoadProjectXMLData(TF_SMDI* window, const QByteArray& data, const QString& fileName,
                       QStringList* notes = nullptr);

// The older format's records read into the window.
JEX3ReadOutcome ReadJEX3Records(TF_SMDI* window, QIODevice& source, bool interactive);

// Imports an older project into a new image window and returns it, or none when the file does
// not exist, is damaged before its first complete record, or, interactively, its image is missing
// (the window is then gone and a box has said why). A file damaged further on gives a window with
// what was read, marked changed, as a new project without a file; `damaged`, when
// given, says whether that happened. Interactive shows the progress box and activates the window.
// `missingImage`, when given, receives the name of a recorded image a non-interactive import went
// on without (empty when none was missing).
TF_SMDI* ImportJEX3Project(const QString& fileName, bool interactive, bool* damaged = nullptr,
                           QString* missingImage = nullptr);

// The older format for the window's document.
bool FitsJEX3(const TF_SMDI* window);
QByteArray JEX3ProjectBytes(const TF_SMDI* window);
int ExportJEX3Project(TF_SMDI* window, const QString& fileName);
