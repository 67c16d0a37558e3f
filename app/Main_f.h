#pragma once

// The import tool carries the game's "Kivo3.ini" from an earlier installation into the per-user
// folder where the current game reads it.
//
//   app/       the entry point and this window (its .dfm in Main_f_form.cpp): every control, the
//              shared texts, the start-up checks (a timer, one stage a tick), the handlers of the
//              buttons, the jobs that wait on a disk (the walk, the copy, the reading of the
//              settings) run on a thread of their own while the window keeps answering,
//              and Interactions, the one seam for every message box and the open-file dialog
//              (shown by a process of its own, OpenDialogProcess)
//   vcl/       the stand-ins for the VCL components both windows are made of
//   search/    the walk of the fixed drives and the list of accepted source folders
//   details/   the settings a configuration holds and the read-only window that shows them
//   import/    the copy or move into the target folder, and opening the file on the desktop
//   platform/  what the system does, one portable header per concern and a backend beside it
//
// Folders depend downwards, with one edge back up: the detail window reads this window's
// source field when it is shown.
//
// A click travels from a handler here to search/ or import/, which work on platform/ and give a
// result back; only this window turns results into message boxes and control states. The state
// that steps hand to one another lives in the controls: the target folder is the text of
// LabeledEditLocalAppData, the source folder that of LabeledEditDossierCourant.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "search/ListeDossiers.h"
#include "vcl/ImageList.h"

#include <array>
#include <functional>

class QFileDialog;
class QFrame;
class QLabel;
class QPushButton;
class Interactions;
class TLabeledEdit;
class TRadioGroup;
class TTimer;

namespace search {
class DriveSource;
} // namespace search

namespace import {
struct ResultatImport;
} // namespace import

extern const QString NomFichierConfiguration;
extern const QString TitreApplication;
// The pattern that lists every entry of a folder where a listing takes one (Windows); a
// listing here takes none, so nothing uses it.
extern const QString MasqueTousFichiers;
// Written by the walk on its own thread: the window's thread reads it only when no walk runs.
extern QString RacineLecteur;
extern QString CheminCibleSecours;
// The source folders accepted so far; the last one is the current source. Held by the main
// window, gone with it. The walk adds to it from its own thread: the window's thread reads it
// only when no walk runs.
extern search::ListeDossiers *DossiersTrouves;

// The per-user target folder, created with its parents when missing; empty when it cannot be
// had.
QString CheminCible();

class TFormMain : public QWidget
{
    Q_OBJECT

public:
    // What the window reaches outside itself; tests give their own.
    struct Context
    {
        Interactions *interactions;
        search::DriveSource *drives;
        QStringList arguments; // the command line, program name first

        static Context standard();
    };

    explicit TFormMain(QWidget *owner = nullptr, const Context &context = Context::standard());
    ~TFormMain() override;

    TImageList ImageList {
            {QStringLiteral(":/images/etat-croix.png"), QStringLiteral(":/images/etat-coche.png")}};
    QLabel *Image1;
    QLabel *Image2;
    QLabel *Label1;
    QLabel *Label2;
    QPushButton *ButtonRechercher;
    QLabel *Image3;
    QLabel *Label3;
    TTimer *Timer;
    TLabeledEdit *LabeledEditLocalAppData;
    QFrame *Bevel1;
    TLabeledEdit *LabeledEditDossierCourant;
    QLabel *Image4;
    QLabel *Image5;
    QLabel *LabelParametres;
    QPushButton *ButtonImporter;
    TTimer *TimerRecherche;
    QPushButton *Button0;
    QPushButton *ButtonSelectionner;
    QFileDialog *OpenDialogKivo3Ini;
    QPushButton *Button1;
    TRadioGroup *RadioGroupModeImport;

    // The busy flag of the start-up sequence.
    int Tag = 0;

    void FormDestroy();
    void TimerTimer();
    void ButtonRechercherClick();
    void Button1Click();
    void Button0Click();
    void ButtonSelectionnerClick();
    void TimerRechercheTimer();
    void ButtonImporterClick();

    void AfficherEtat(int ligne, bool etat);
    bool ExisteConfiguration(QString fichier) const;
    QString DetailsEchec(const import::ResultatImport &resultat) const;
    bool RechercherConfiguration(const QString &path);
    void AccepterDossierSource();

private:
    void CreerControles();
    void MessageBox(const QString &text, const QString &caption, int iconFlag,
                    const QString &details = QString());
    void TerminerConfigurationPresente();
    void TerminerSansDossierCible();
    // Runs a step that waits on a disk (a check, the copy, the reading of the settings) on a
    // thread of its own, the window answering meanwhile. False when the window was closed
    // meanwhile: the tool is ending.
    bool SurLeDisque(const std::function<void()> &etape);
    // After a search: the keyboard goes to the button of the next step, which tells a screen
    // reader what was found; none clears what was told.
    void annoncerResultat(QPushButton *suivant, const QString &resultat);

    Context m_context;
    search::ListeDossiers m_dossiersTrouves;
    std::array<QLabel *, 5> m_imagesEtat {}; // the status boxes of rows 1 to 5
    bool m_fermetureDemandee = false; // a window was closed during the last walk
};

extern QPointer<TFormMain> FormMain;
