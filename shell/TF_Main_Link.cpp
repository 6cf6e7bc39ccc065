// Main window and the link to RAXO: the frame owns the one link, shows its state in status panel 0,
// opens what RAXO asks for through ProcessLoadProject, and lends the link its image list for the
// image windows' reload buttons.
#include "shell/TF_Main.h"

#include "project/ErrorLog.h"
#include "project/JEX3Project.h"
#include "shell/RAXOLink.h"
#include "shell/SettingsStore.h"
#include "workspace/ImageWindowIcons.h"

#include <QLabel>
#include <QTcpSocket>
#include <QTimer>


void TF_Main::createLink()
{
    IL_MDI = ImageWindowIcons();

    Link = new RAXOLink(this); // inactive until the first showing has ended
    Link->SetStatusWidgets(SB_MainPanel0, I_Connected, I_Disconnected);
    Link->Glyph = [this](int index) { return index >= 0 && index < IL_MDI.size() ? IL_MDI[index] : QIcon(); };
    // Every road that opens a project goes through ProcessLoadProject, RAXO's too.
    Link->LoadProject = [this](const QString& fileName) { return ProcessLoadProject(fileName); };
    Link->ImportProject = [this](const QString& fileName) { return ImportOlderProject(fileName); };
}

QPointer<TF_SMDI>& TF_Main::fs() { return Link->fs; }

QPointer<TF_SMDI>& TF_Main::fr() { return Link->fr; }

QString& TF_Main::OldDatagram() { return Link->OldDatagram; }

bool TF_Main::RequestR5Update() { return Link->RequestR5Update(); }

void TF_Main::StartLink()
{
    // The settings store has read address and port by now; the socket is not active yet, so
    // both are taken.
    const StoredWindowValues& v = WindowValues();
    Link->SetAddress(v.LinkAddress);
    Link->SetPort(v.LinkPort);
    Link->T_TCP->start();
}

void TF_Main::StopLink()
{
    Link->T_TCP->stop();
    Link->TCP->abort();
    StoredWindowValues& v = WindowValues();
    v.LinkAddress = Link->Address();
    v.LinkPort = Link->Port();
}
