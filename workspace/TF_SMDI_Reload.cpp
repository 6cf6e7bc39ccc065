// The reload button: the project is written where it was read from, then RAXO is asked to read
// it again. It sits beside the window's project files, above the window itself.
#include "workspace/TF_SMDI.h"

#include "platform/Cp1252.h"
#include "platform/Delphi.h"
#include "platform/Dialogs.h"
#include "project/ErrorLog.h"
#include "project/JEX3Project.h"
#include "project/TJEXObject.h"
#include "project/TJEXProject.h"
#include "workspace/ActiveImageWindow.h"
#include "workspace/ProjectWindowIO.h"

#include <QPointer>

QByteArray RAXOReloadRequest(const QString& projectFile, const QString& pathGUID)
{
    return Cp1252::fromUnicode(QStringLiteral("JEX\r\nRELOAD\r\n") + projectFile + QStringLiteral("\r\n") + pathGUID);
}

void TF_SMDI::SB_UpdateRAXOClick()
{
    QPointer<TF_SMDI> self(this);
    QString fileName = Project->Filename;
    int saved = -1;
    if (fileName.isEmpty()) {
        // Never saved, or a new project since an image was added: the user says where, as for
        // Save Project.
        ActivateInFrame();
        emit ActiveImageWindow::instance().saveRequested(this);
        if (!self || Project->Filename.isEmpty() || Project->Changed)
            return; // cancelled or not written
        fileName = Project->Filename;
        saved = 0;
    } else {
        try {
            if (ExtractFileExt(fileName).toUpper() == QStringLiteral(".JEX")) {
                // The older format holds one image and one path: writing more would drop the rest
                // from the file RAXO reloads while the window still shows it.
                if (FitsJEX3(this))
                    saved = ExportJEX3Project(this, fileName);
                else
                    ShowMessage(JEX3RefusalText);
            } else {
                saved = SaveProjectXML(this, fileName, true);
            }
        } catch (const std::exception& e) {
            ErrorLog::AddLog(0, QStringLiteral("Error saving project to ") + fileName + QStringLiteral(": ")
                                       + QString::fromLocal8Bit(e.what()));
            saved = -1;
        }
    }
    // RAXO reloads what is on disk: a failed save must not be announced.
    if (saved != 0)
        return;
    if (!CurrentPath) {
        ErrorLog::AddLog(3, QStringLiteral("No current path: RAXO was not asked to reload ") + fileName);
        return;
    }
    const auto& send = ActiveImageWindow::instance().sendToRAXO;
    if (!send || !send(RAXOReloadRequest(fileName, CurrentPath->GUID)))
        ErrorLog::AddLog(0, QStringLiteral("RAXO is not connected: reload request for ") + fileName
                                   + QStringLiteral(" not sent"));
}
