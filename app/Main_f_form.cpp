// The main window's .dfm, as C++: its controls, where they stand, what they say.

#include "Main_f.h"

#include "FileIconsByName.h"
#include "vcl/Anchors.h"
#include "vcl/CentredPlacement.h"
#include "vcl/ImageList.h"
#include "vcl/LabeledEdit.h"
#include "vcl/PixelFont.h"
#include "vcl/RadioGroup.h"
#include "vcl/Timer.h"

#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace {

// Sizes are in pixels, like the fixed geometries below, so a caption and the box it must fit in
// are measured in one unit.
QFont calibri(int pixels)
{
    return pixelFont(QStringLiteral("Calibri"), pixels);
}

// The box starts without a picture and stays blank until AfficherEtat gives it one. Every row
// takes its tick from the same ImageList, so the box sets the size shown: 32 x 48 for rows 1 to 4,
// and 16 x 24, exactly half, for row 5.
QLabel *imageBox(QWidget *parent, const QString &name, QRect geometry)
{
    auto *box = new QLabel(parent);
    box->setObjectName(name);
    box->setGeometry(geometry);
    box->setScaledContents(true); // the boxes are the images' size divided exactly
    box->setAttribute(Qt::WA_TranslucentBackground);
    return box;
}

QLabel *label(QWidget *parent, const QString &name, const QString &text, QRect geometry,
              const QFont &font)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    l->setFont(font);
    return l;
}

QPushButton *button(QWidget *parent, const QString &name, const QString &text, QRect geometry,
                    const QFont &font)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    b->setFont(font);
    // No button can be pressed before its step is reached: stage 2 of TimerTimer enables the
    // search and the selection, AccepterDossierSource the import, and AfficherEtat(5, true) the
    // two small buttons.
    b->setEnabled(false);
    b->setAutoDefault(true); // Return presses the focused button, as Space does
    return b;
}

// The field's own text is 11 pixels high and its label's 21, whatever font the window has.
TLabeledEdit *labeledEdit(QWidget *parent, const QString &name, QRect geometry,
                          const QString &caption, QSize captionSize,
                          TLabeledEdit::LabelPosition position)
{
    return TLabeledEdit::createReadOnly(parent, name, geometry, calibri(11), caption, calibri(21),
                                        captionSize, position);
}

} // namespace

// The constructor calls this first, since the control pointers hold nothing usable until they are
// assigned here. The controls are children of the window, which deletes them with itself.
void TFormMain::CreerControles()
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Import de configuration Kivo 3"));
    // These flags replace the whole set: the window stays a top-level one even when it has an
    // owner, and its title bar offers neither minimize nor maximize.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // The geometries below are laid out for this size. The right-hand column ends at x = 915, for
    // instance 771 + 144 for ButtonSelectionner and 187 + 728 for LabeledEditDossierCourant.
    setFixedSize(924, 284);
    setFont(calibri(35));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // Given as a function, the free area is that of the window's screen at the time of the call,
    // not a value fixed here.
    new CentredPlacement(this, [this] { return screen()->availableGeometry(); });

    // Copied after setFont above, so it is the 35 pixel font; taken earlier, it would be the
    // application's default.
    const QFont inherited = font();
    Image1 = imageBox(this, QStringLiteral("Image1"), {8, 8, 32, 48});
    Image2 = imageBox(this, QStringLiteral("Image2"), {8, 62, 32, 48});
    Label1 = label(this, QStringLiteral("Label1"),
                   QStringLiteral("Existence du dossier local des données d'application"),
                   {46, 14, 736, 42}, inherited);
    Label2 =
            label(this, QStringLiteral("Label2"),
                  QStringLiteral("Configuration Kivo 3 inexistante"), {46, 69, 454, 42}, inherited);
    Image3 = imageBox(this, QStringLiteral("Image3"), {8, 117, 32, 48});
    Label3 = label(this, QStringLiteral("Label3"),
                   QStringLiteral("Importer une configuration antérieure"), {46, 124, 539, 42},
                   inherited);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setAccessibleName(QStringLiteral("Séparateur"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(8, 176, 907, 4);

    Image4 = imageBox(this, QStringLiteral("Image4"), {8, 186, 32, 48});
    Image5 = imageBox(this, QStringLiteral("Image5"), {59, 242, 16, 24});
    // Filled in row order once all five boxes exist: AfficherEtat(4, ...) reads index 3 and must
    // find Image4 there.
    m_imagesEtat = {Image1, Image2, Image3, Image4, Image5};
    LabelParametres =
            label(this, QStringLiteral("LabelParametres"), QStringLiteral("Paramètres (Kivo3.ini)"),
                  {81, 241, 191, 26}, calibri(21));

    ButtonRechercher = button(this, QStringLiteral("ButtonRechercher"),
                              QStringLiteral("Rechercher"), {619, 124, 144, 42}, calibri(21));
    LabeledEditLocalAppData =
            labeledEdit(this, QStringLiteral("LabeledEditLocalAppData"), {621, 88, 294, 21},
                        QStringLiteral("Chemin cible de la configuration"), {275, 26},
                        TLabeledEdit::LabelPosition::Above);
    // The label takes its place from the field: 187 - 3 - 139 puts its left edge at x = 45, just
    // clear of Image4, which ends at 40. Widening the label means moving the field too.
    LabeledEditDossierCourant = labeledEdit(
            this, QStringLiteral("LabeledEditDossierCourant"), {187, 198, 728, 18},
            QStringLiteral("Dossier source : "), {139, 26}, TLabeledEdit::LabelPosition::Left);
    ButtonImporter = button(this, QStringLiteral("ButtonImporter"), QStringLiteral("Importer"),
                            {724, 226, 192, 49}, inherited);
    Button0 = button(this, QStringLiteral("Button0"), QStringLiteral("Détails"), {472, 245, 66, 23},
                     calibri(16));
    Button0->setProperty("Tag", 1);
    ButtonSelectionner = button(this, QStringLiteral("ButtonSelectionner"),
                                QStringLiteral("Sélectionner"), {771, 124, 144, 42}, calibri(21));
    Button1 = button(this, QStringLiteral("Button1"), QStringLiteral("Voir"), {544, 245, 41, 23},
                     calibri(16));
    Button1->setProperty("Tag", 1);

    // ButtonImporterClick casts the chosen index straight to import::ModeImport, so the order of
    // these two captions must stay that of the enum.
    RadioGroupModeImport = new TRadioGroup(
            QStringLiteral(" Mode "), {QStringLiteral("Copier"), QStringLiteral("Déplacer")}, this);
    RadioGroupModeImport->setObjectName(QStringLiteral("RadioGroupModeImport"));
    // Its bottom, 220 + 55 = 275, is level with that of ButtonImporter, 226 + 49.
    RadioGroupModeImport->setGeometry(621, 220, 97, 55);
    RadioGroupModeImport->setFont(calibri(13));
    RadioGroupModeImport->setItemIndex(0);
    RadioGroupModeImport->setEnabled(false);

    // What a screen reader says of the status images: the step they stand beside.
    Image1->setAccessibleName(Label1->text());
    Image2->setAccessibleName(Label2->text());
    Image3->setAccessibleName(Label3->text());
    // No label stands beside this box, so its name is spelled out. The name says which step it is;
    // AfficherEtat puts the outcome in the description, and neither overwrites the other.
    Image4->setAccessibleName(QStringLiteral("Dossier source"));
    Image5->setAccessibleName(LabelParametres->text());
    RadioGroupModeImport->setAccessibleName(RadioGroupModeImport->title().trimmed());

    // Each call puts the second control right after the first, so the calls must run in the order
    // of the chain. Tab passes over the controls that are disabled at the time.
    QWidget::setTabOrder(ButtonRechercher, LabeledEditLocalAppData);
    QWidget::setTabOrder(LabeledEditLocalAppData, LabeledEditDossierCourant);
    QWidget::setTabOrder(LabeledEditDossierCourant, ButtonImporter);
    QWidget::setTabOrder(ButtonImporter, Button0);
    QWidget::setTabOrder(Button0, ButtonSelectionner);
    QWidget::setTabOrder(ButtonSelectionner, Button1);
    QWidget::setTabOrder(Button1, RadioGroupModeImport);

    auto *anchors = new Anchors(this);
    anchors->add(Bevel1, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    anchors->add(ButtonRechercher, Qt::TopEdge | Qt::RightEdge);
    anchors->add(ButtonSelectionner, Qt::TopEdge | Qt::RightEdge);
    // Only the field is anchored: its label follows it by itself.
    anchors->add(LabeledEditLocalAppData, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    anchors->add(LabeledEditDossierCourant, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    anchors->add(ButtonImporter, Qt::LeftEdge | Qt::BottomEdge);
    anchors->add(RadioGroupModeImport, Qt::LeftEdge | Qt::BottomEdge);

    // Started before the constructor has set CheminCibleSecours and DossiersTrouves, which is
    // harmless: a tick needs the event loop. When each check ends at once, stages 0, 1 and 2 run
    // about 1, 2 and 3 seconds after the loop starts.
    Timer = new TTimer(this);
    Timer->setInterval(1000);
    Timer->start();
    // Left stopped: ButtonRechercherClick starts it and its first tick stops it, so one click
    // gives one walk, and the window has a second to show its disabled buttons.
    TimerRecherche = new TTimer(this);
    TimerRecherche->setInterval(1000);

    OpenDialogKivo3Ini = new QFileDialog(this, QStringLiteral("Sélectionnez un fichier Kivo3.ini"));
    OpenDialogKivo3Ini->setObjectName(QStringLiteral("OpenDialogKivo3Ini"));
    OpenDialogKivo3Ini->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialogKivo3Ini->setFileMode(QFileDialog::ExistingFile); // path and file must exist
    // A name typed without an extension is completed: "Kivo3" becomes "Kivo3.ini".
    OpenDialogKivo3Ini->setDefaultSuffix(QStringLiteral("ini"));
    OpenDialogKivo3Ini->setNameFilter(QStringLiteral("Kivo3.ini (Kivo3.ini)"));
    // Drops the part in parentheses, so the list shows "Kivo3.ini" once.
    OpenDialogKivo3Ini->setOption(QFileDialog::HideNameFilterDetails);
    OpenDialogKivo3Ini->setSizeGripEnabled(true);
    // Qt's own dialog, the one that follows the settings below: a desktop's dialog keeps hidden
    // entries out and reads files to guess their type.
    OpenDialogKivo3Ini->setOption(QFileDialog::DontUseNativeDialog);
    // The dialog does not take ownership of its icon provider: the shared instance must outlive
    // it.
    OpenDialogKivo3Ini->setIconProvider(&FileIconsByName::instance());
    // Programs keep their data in dot-folders here (~/.wine, ~/.local/share): an earlier
    // installation's configuration is often in one. Names match exactly, letter case included,
    // as the walk matches them: "KIVO3.INI" is another file.
    OpenDialogKivo3Ini->setFilter(OpenDialogKivo3Ini->filter() | QDir::Hidden
                                  | QDir::CaseSensitive);

    connect(Timer, &QTimer::timeout, this, &TFormMain::TimerTimer);
    connect(TimerRecherche, &QTimer::timeout, this, &TFormMain::TimerRechercheTimer);
    connect(ButtonRechercher, &QPushButton::clicked, this, &TFormMain::ButtonRechercherClick);
    connect(Button1, &QPushButton::clicked, this, &TFormMain::Button1Click);
    connect(Button0, &QPushButton::clicked, this, &TFormMain::Button0Click);
    connect(ButtonSelectionner, &QPushButton::clicked, this, &TFormMain::ButtonSelectionnerClick);
    connect(ButtonImporter, &QPushButton::clicked, this, &TFormMain::ButtonImporterClick);
}
