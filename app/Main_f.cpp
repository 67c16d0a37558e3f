#include "Main_f.h"

#include "AffichageDossier.h"
#include "BackgroundJob.h"
#include "Format.h"
#include "Interactions.h"
#include "vcl/ImageList.h"
#include "vcl/LabeledEdit.h"
#include "vcl/RadioGroup.h"
#include "vcl/Timer.h"

#include "details/Dtlcfg_f.h"
#include "import/Import.h"
#include "platform/drives.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "search/DriveSource.h"
#include "search/ListeDossiers.h"
#include "search/RechercheDisque.h"

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>

#include <memory>
#include <mutex>

const QString NomFichierConfiguration = QStringLiteral("Kivo3.ini");
const QString TitreApplication = QStringLiteral("Import de configuration Kivo 3");
const QString MasqueTousFichiers = QStringLiteral("*.*");
QString RacineLecteur;
QString CheminCibleSecours;
search::ListeDossiers *DossiersTrouves = nullptr;
QPointer<TFormMain> FormMain;

namespace {

const QString MessageConfigurationPresente =
        QStringLiteral("Vous avez déjà une configuration Kivo 3 dans votre dossier cible des "
                       "données d'application.\n\n"
                       "Elle sera donc prise en compte automatiquement après installation de la "
                       "nouvelle version.");

// A status box with nothing in it, for the eye and for a screen reader alike.
void viderEtat(QLabel *box)
{
    box->setPixmap(QPixmap());
    box->setAccessibleDescription(QString());
}

} // namespace

QString CheminCible()
{
    QString chemin = platform::localDataFolder();
    if (chemin.isEmpty())
        return chemin;
    // A separator that ends the variable stays: the path then holds two in a row.
    chemin += platform::Separateur + QStringLiteral("Morvane") + platform::Separateur
            + QStringLiteral("Kivo3");
    if (platform::directoryExists(chemin) || platform::forceDirectories(chemin))
        return chemin + platform::Separateur;
    return QString();
}

TFormMain::Context TFormMain::Context::standard()
{
    return {&Interactions::standard(), &search::DriveSource::standard(), platform::commandLine()};
}

TFormMain::TFormMain(QWidget *owner, const Context &context) : QWidget(owner), m_context(context)
{
    CreerControles();
    RacineLecteur = QStringLiteral(" :");
    CheminCibleSecours = m_context.arguments.value(1) + platform::Separateur;
    DossiersTrouves = &m_dossiersTrouves;
}

TFormMain::~TFormMain()
{
    FormDestroy();
}

void TFormMain::FormDestroy()
{
    // Only the list this window made: a window made after it has a list of its own.
    if (DossiersTrouves == &m_dossiersTrouves)
        DossiersTrouves = nullptr;
}

void TFormMain::MessageBox(const QString &text, const QString &caption, int iconFlag,
                           const QString &details)
{
    m_context.interactions->MessageBox(this, text, caption, iconFlag, details);
}

// A configuration is in the target: nothing to import, and nothing is touched.
void TFormMain::TerminerConfigurationPresente()
{
    MessageBox(MessageConfigurationPresente, TitreApplication, MB_ICONINFORMATION);
    m_context.interactions->Terminate();
}

bool TFormMain::SurLeDisque(const std::function<void()> &etape)
{
    BackgroundJob job(*m_context.interactions);
    job.run(etape);
    if (!job.closeRequested())
        return true;
    Timer->stop();
    m_context.interactions->Terminate();
    return false;
}

bool TFormMain::ExisteConfiguration(QString fichier) const
{
    // A directory search on the name skips hidden names; what counts as a configuration is the
    // rule that the copy's commit keeps too.
    return platform::findEntry(fichier, platform::FILE_ATTRIBUTE_NORMAL).has_value()
            && platform::isConfiguration(fichier);
}

// Neither the local data folder nor an argument gives a folder: an import into the root would be
// a failure reported as success.
void TFormMain::TerminerSansDossierCible()
{
    QStringList reglages = platform::localDataSettings();
    const QString dernier = reglages.takeLast();
    const QString essayes = reglages.isEmpty()
            ? dernier
            : reglages.join(QStringLiteral(", ")) + QStringLiteral(" et ") + dernier;
    const QString ligneDeCommande = m_context.arguments.size() < 2
            ? QStringLiteral("aucun dossier n'a été donné sur la ligne de commande")
            : QStringLiteral("le dossier donné sur la ligne de commande n'a pas un nom lisible");
    Timer->stop();
    MessageBox(QStringLiteral("Aucun dossier n'a été trouvé pour y importer la configuration "
                              "Kivo 3.\n\n"
                              "Le dossier cible n'a pu être ni trouvé ni créé à partir de %1, "
                              "et %2.")
                       .arg(essayes, ligneDeCommande),
               TitreApplication, MB_ICONERROR);
    m_context.interactions->Terminate();
}

void TFormMain::AfficherEtat(int ligne, bool etat)
{
    QLabel *box = m_imagesEtat.at(size_t(ligne - 1));
    viderEtat(box);
    if (etat) {
        box->setPixmap(ImageList.GetBitmap(1));
        // Screen readers cannot see the tick.
        box->setAccessibleDescription(QStringLiteral("Étape réussie"));
    }
    if (ligne == 5) {
        Button0->setEnabled(etat);
        Button1->setEnabled(etat);
    }
}

void TFormMain::TimerTimer()
{
    if (Tag != 0)
        return; // a tick from the loop of a message box: the stage is still running

    switch (Timer->Tag) {
    case 0: {
        Tag = 1;
        QString chemin;
        if (!SurLeDisque([&chemin] { chemin = CheminCible(); }))
            break; // closed meanwhile: the tool is ending, busy for good
        LabeledEditLocalAppData->setText(chemin);
        if (LabeledEditLocalAppData->text().isEmpty()) {
            AfficherEtat(1, false);
            if (CheminCibleSecours == platform::Separateur) {
                TerminerSansDossierCible();
                Tag = 0;
                break;
            }
            LabeledEditLocalAppData->setText(CheminCibleSecours);
        } else {
            AfficherEtat(1, true);
        }
        ++Timer->Tag;
        Tag = 0;
        break;
    }
    case 1: {
        Tag = 1;
        bool presente = false;
        if (!SurLeDisque([this, &presente,
                          fichier = LabeledEditLocalAppData->text() + NomFichierConfiguration] {
                // A copy ended half way (the tool killed, the machine stopped) is finished or
                // undone first: what it left decides whether a configuration is there.
                platform::cleanCopyLeftovers(fichier);
                presente = ExisteConfiguration(fichier);
            }))
            break;
        if (presente) {
            AfficherEtat(2, false);
            Timer->stop();
            TerminerConfigurationPresente();
        } else {
            AfficherEtat(2, true);
            ++Timer->Tag;
        }
        Tag = 0;
        break;
    }
    case 2:
        Tag = 1;
        AfficherEtat(3, true);
        ButtonRechercher->setEnabled(true);
        ButtonSelectionner->setEnabled(true);
        Timer->stop();
        MessageBox(QStringLiteral("Vous n'avez pas de configuration Kivo 3 dans votre dossier "
                                  "cible des données d'application.\n\n"
                                  "Si vous avez déjà installé Kivo 3 dans un autre dossier, vous "
                                  "pouvez importer la configuration en lançant une recherche ou "
                                  "en sélectionnant vous même le fichier de configuration."),
                   TitreApplication, MB_ICONINFORMATION);
        Tag = 0;
        break;
    default:
        break;
    }
}

void TFormMain::ButtonRechercherClick()
{
    viderEtat(Image4);
    viderEtat(Image5);
    annoncerResultat(nullptr, QString());
    Button0->setEnabled(false);
    Button1->setEnabled(false);
    LabeledEditDossierCourant->setText(QString());
    ButtonRechercher->setEnabled(false);
    ButtonSelectionner->setEnabled(false);
    ButtonImporter->setEnabled(false);
    RadioGroupModeImport->setEnabled(false);
    TimerRecherche->start();
}

void TFormMain::TimerRechercheTimer()
{
    TimerRecherche->stop();
    // On every way out, an error of the walk included, a search can be started again, and the
    // source field keeps no folder the walk merely passed through.
    bool accepte = false;
    const auto reprendre = qScopeGuard([this, &accepte] {
        if (!accepte)
            LabeledEditDossierCourant->setText(QString());
        ButtonRechercher->setEnabled(true);
        ButtonSelectionner->setEnabled(true);
        // The disabled button lost the keyboard during the walk: it goes where the next step
        // is, and a screen reader says what was found as it reads the control.
        if (accepte)
            annoncerResultat(ButtonImporter,
                             QStringLiteral("Configuration Kivo 3 trouvée dans ")
                                     + LabeledEditDossierCourant->text());
        else
            annoncerResultat(ButtonRechercher,
                             QStringLiteral("Aucune autre configuration Kivo 3 trouvée"));
    });
    const bool trouve = RechercherConfiguration(QString());
    if (m_fermetureDemandee) {
        // Closed during the walk: the tool ends as a hung program ended on Windows would.
        m_context.interactions->Terminate();
        return;
    }
    AfficherEtat(4, trouve);
    if (trouve) {
        AccepterDossierSource();
        accepte = true;
    }
}

bool TFormMain::RechercherConfiguration(const QString &path)
{
    AffichageDossier affichage(LabeledEditDossierCourant);
    auto recherche = std::make_unique<search::RechercheDisque>(NomFichierConfiguration,
                                                               *DossiersTrouves, affichage);
    std::mutex garde; // over `recherche`, which the walk's thread ends
    const platform::DriveTable lecteurs =
            path.isEmpty() ? m_context.drives->lecteurs() : platform::DriveTable();
    BackgroundJob marche(*m_context.interactions, &affichage);
    bool trouve = false;
    marche.run(
            [&] {
                // Ended on the walk's thread: it waits for the read-ahead's threads, which may
                // wait on a disk that no longer answers.
                const auto fin = qScopeGuard([&] {
                    std::unique_ptr<search::RechercheDisque> finie;
                    {
                        const std::lock_guard lock(garde);
                        finie = std::move(recherche);
                    }
                });
                trouve = path.isEmpty() ? recherche->parcourirMachine(lecteurs, RacineLecteur)
                                        : recherche->parcourirDossier(path);
            },
            [&] {
                const std::lock_guard lock(garde);
                if (recherche)
                    recherche->stop();
            });
    m_fermetureDemandee = marche.closeRequested();
    return trouve && !m_fermetureDemandee;
}

void TFormMain::annoncerResultat(QPushButton *suivant, const QString &resultat)
{
    // What a search found is read with the control the keyboard goes to, and only there.
    ButtonImporter->setAccessibleDescription(QString());
    ButtonRechercher->setAccessibleDescription(QString());
    if (!suivant)
        return;
    suivant->setAccessibleDescription(resultat);
    suivant->setFocus(Qt::OtherFocusReason);
}

void TFormMain::AccepterDossierSource()
{
    const QString dossier = DossiersTrouves->Strings(DossiersTrouves->Count() - 1);
    bool utilisable = false;
    if (!SurLeDisque([&] { utilisable = ExisteConfiguration(dossier + NomFichierConfiguration); }))
        return;
    AfficherEtat(5, utilisable);
    ButtonImporter->setEnabled(true);
    RadioGroupModeImport->setEnabled(true);
}

void TFormMain::ButtonSelectionnerClick()
{
    const QString fichier = m_context.interactions->Execute(*OpenDialogKivo3Ini);
    const qsizetype nom = fichier.lastIndexOf(platform::Separateur) + 1;
    // Another file of the folder is never taken for the one chosen: only that name is imported.
    if (fichier.isEmpty() || fichier.mid(nom) != NomFichierConfiguration)
        return;
    LabeledEditDossierCourant->setText(fichier.left(nom));
    annoncerResultat(nullptr, QString());
    DossiersTrouves->Add(LabeledEditDossierCourant->text());
    AccepterDossierSource();
}

void TFormMain::ButtonImporterClick()
{
    const QString source = LabeledEditDossierCourant->text() + NomFichierConfiguration;
    const QString cible = LabeledEditLocalAppData->text() + NomFichierConfiguration;
    // The tool never replaces a configuration: the game, or another window of the tool, may
    // have written one into the target since the start-up checks.
    bool presente = false;
    if (!SurLeDisque([&] { presente = ExisteConfiguration(cible); }))
        return;
    if (presente) {
        TerminerConfigurationPresente();
        return;
    }
    const auto mode = import::ModeImport(RadioGroupModeImport->ItemIndex());

    // The source may lie on a disk that answers slowly or not at all: the window answers
    // meanwhile, and a close ends the tool. The copy commits by a rename: ended early, it leaves
    // the target as it was.
    import::ResultatImport resultat;
    if (!SurLeDisque([&] { resultat = import::Importer(source, cible, mode); }))
        return;
    // Written there while the copy ran: the same outcome as the check above.
    if (resultat.configurationPresente) {
        TerminerConfigurationPresente();
        return;
    }
    if (!resultat.copie) {
        MessageBox(Format(QStringLiteral("Impossible de copier '%s' dans '%s' !"),
                          {source, LabeledEditLocalAppData->text()}),
                   QStringLiteral("L'import a échoué !"), MB_ICONERROR, DetailsEchec(resultat));
        return;
    }
    const int nombre = 1;
    if (mode == import::ModeImport::Deplacer && !resultat.supprime)
        MessageBox(Format(QStringLiteral("Impossible de supprimer '%s' !"), {source}),
                   QStringLiteral("Import impossible"), MB_ICONERROR,
                   resultat.erreurSuppression.text());
    MessageBox(Format(QStringLiteral("%d fichier(s) ont été %s(s) !"),
                      {nombre,
                       mode == import::ModeImport::Deplacer ? QStringLiteral("déplacé")
                                                            : QStringLiteral("copié")}),
               QStringLiteral("L'import a réussi !"), MB_ICONINFORMATION);
    m_context.interactions->Terminate();
}

// The system's reason, and what the failed copy left in the target folder: the box says what is
// true of it afterwards.
QString TFormMain::DetailsEchec(const import::ResultatImport &resultat) const
{
    QString details = resultat.erreurCopie.text();
    if (resultat.laisse.copyInTarget)
        details += QStringLiteral("\nLa copie n'a pas pu être retirée : elle est dans le dossier "
                                  "cible sous le nom '%1', et le fichier source est conservé.")
                           .arg(NomFichierConfiguration);
    if (!resultat.laisse.keptAs.isEmpty())
        details += QStringLiteral("\nLe fichier qui portait le nom '%1' est conservé sous le nom "
                                  "'%2'.")
                           .arg(NomFichierConfiguration, resultat.laisse.keptAs);
    return details;
}

void TFormMain::Button1Click()
{
    const QString fichier = LabeledEditDossierCourant->text() + NomFichierConfiguration;
    import::Voir(fichier, this, [this, fichier] {
        MessageBox(Format(QStringLiteral("Aucune application ne peut ouvrir le fichier '%s'."),
                          {fichier}),
                   QStringLiteral("Ouverture impossible"), MB_ICONERROR);
});
}

void TFormMain::Button0Click()
{
    LectureConfiguration lecture;
    if (!SurLeDisque([&, fichier = LabeledEditDossierCourant->text() + NomFichierConfiguration] {
            lecture = LireConfiguration(fichier);
        }))
        return;
    FormDetailConfig = new TFormDetailConfig(this);
    FormDetailConfig->Lecture = lecture;
    // Released even when showing fails: the error then goes on to the application.
    struct Release
    {
        ~Release()
        {
            if (FormDetailConfig)
                FormDetailConfig->deleteLater();
        }
    } release;
    FormDetailConfig->exec();
}
