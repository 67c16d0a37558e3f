#include "Dtlcfg_f.h"

#include "Parametres.h"

#include "app/Main_f.h"
#include "platform/dates.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "vcl/Anchors.h"
#include "vcl/CentredPlacement.h"
#include "vcl/HiddenCheckDelegate.h"
#include "vcl/ImageList.h"
#include "vcl/LabeledEdit.h"
#include "vcl/PixelFont.h"
#include "vcl/SmoothIcon.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

QPointer<TFormDetailConfig> FormDetailConfig;

namespace {

constexpr int ImageIndexRole = Qt::UserRole;
constexpr int ImageSize = 48;

QFont tahoma(int pixels, bool bold)
{
    return pixelFont(QStringLiteral("Tahoma"), pixels, bold);
}

// The window's bold Tahoma as the fields draw it: through a stand-in where the system's bold
// Tahoma draws badly.
QFont tahomaGras(int pixels)
{
    QFont font = tahoma(pixels, true);
    font.setFamilies(platform::boldFamilies(font.family()));
    return font;
}

// The tree's nodes as the form's .dfm lists them.
struct Groupe
{
    const char16_t *texte;
    int cle; // index into OptionsParametres
};
constexpr Groupe Groupes[] = {{u"Dimensions", 0},
                              {u"Agressivité des fantômes", 1},
                              {u"Rapport Pilules/Pacgums", 2},
                              {u"Durée Vulnérabilité Fantômes", 3},
                              {u"Nombre de fantômes au départ", 4},
                              {u"Nombre de portes", 5}};

// The tree's nodes, numbered from the top, for the marking of the settings.
class NoeudsTreeView : public NoeudsArbre
{
public:
    explicit NoeudsTreeView(TFormDetailConfig *fenetre) : m_fenetre(fenetre)
    {
        for (QTreeWidgetItemIterator it(fenetre->TreeView); *it; ++it)
            m_noeuds.append(*it);
    }
    int Count() const override { return int(m_noeuds.size()); }
    QString Text(int position) const override { return m_noeuds.at(position)->text(0); }
    void SetImageIndex(int position, int imageIndex) override
    {
        m_fenetre->SetImageIndex(m_noeuds.at(position), imageIndex);
    }

private:
    TFormDetailConfig *m_fenetre;
    QList<QTreeWidgetItem *> m_noeuds;
};

} // namespace

TFormDetailConfig::TFormDetailConfig(QWidget *owner) : QDialog(owner)
{
    CreerControles();
}

TFormDetailConfig::~TFormDetailConfig() = default;

void TFormDetailConfig::CreerControles()
{
    setObjectName(QStringLiteral("FormDetailConfig"));
    setWindowTitle(QStringLiteral("Détail de la configuration trouvée"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    resize(737, 461);
    setMinimumSize(737, 461);
    setFont(tahoma(11, true));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    if (QWidget *owner = parentWidget())
        new CentredPlacement(this, [owner] { return owner->frameGeometry(); });

    auto field = [this](const QString &name, QRect geometry, const QString &caption, int width) {
        auto *edit = TLabeledEdit::createReadOnly(this, name, geometry, tahomaGras(11), caption,
                                                  tahoma(11, false), {width, 13},
                                                  TLabeledEdit::LabelPosition::Left);
        // Flat on the window's colour, as a read-only field of the detail window looks.
        edit->setFrame(false);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Base, palette.color(QPalette::Button));
        edit->setPalette(palette);
        return edit;
    };
    LabeledEditFichierIni = field(QStringLiteral("LabeledEditFichierIni"), {135, 8, 377, 13},
                                  QStringLiteral("Fichier de configuration : "), 122);
    LabeledEditDateHeureModification = field(QStringLiteral("LabeledEditDateHeureModification"),
                                             {574, 8, 155, 13}, QStringLiteral("Modifié le "), 48);

    TreeView = new QTreeWidget(this);
    TreeView->setObjectName(QStringLiteral("TreeView"));
    TreeView->setGeometry(8, 27, 721, 426);
    TreeView->setFont(tahoma(16, false));
    QPalette palette = TreeView->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    TreeView->setPalette(palette);
    TreeView->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    TreeView->header()->hide();
    TreeView->setIconSize({ImageSize, ImageSize});
    TreeView->setIndentation(35);
    TreeView->setRootIsDecorated(false);
    TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView->setFocusPolicy(Qt::ClickFocus);
    TreeView->setAccessibleName(QStringLiteral("Paramètres de la configuration"));
    TreeView->setHeaderLabel(TreeView->accessibleName()); // hidden, but read out
    // Each option carries its tick as a check state too, for screen readers.
    TreeView->setItemDelegate(new HiddenCheckDelegate(TreeView));
    for (const Groupe &groupe : Groupes) {
        auto *noeud = new QTreeWidgetItem(TreeView, {QString::fromUtf16(groupe.texte)});
        noeud->setFlags(noeud->flags() & ~Qt::ItemIsUserCheckable);
        SetImageIndex(noeud, 0);
        for (const QString &option : OptionsParametres[size_t(groupe.cle)])
            SetImageIndex(new QTreeWidgetItem(noeud, {option}), -1);
    }

    QWidget::setTabOrder(LabeledEditFichierIni, LabeledEditDateHeureModification);
    QWidget::setTabOrder(LabeledEditDateHeureModification, TreeView);

    auto *anchors = new Anchors(this);
    anchors->add(LabeledEditFichierIni, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge);
    anchors->add(LabeledEditDateHeureModification, Qt::TopEdge | Qt::RightEdge);
    anchors->add(TreeView, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge);
}

int TFormDetailConfig::ImageIndex(const QTreeWidgetItem *node)
{
    return node->data(0, ImageIndexRole).toInt();
}

void TFormDetailConfig::SetImageIndex(QTreeWidgetItem *node, int index) const
{
    node->setData(0, ImageIndexRole, index);
    if (node->parent()) {
        node->setCheckState(0, index == 1 ? Qt::Checked : Qt::Unchecked);
        // Screen readers speak a cell's check state only for some names of its action: the
        // words say it whatever they read.
        node->setData(0, Qt::AccessibleTextRole,
                      node->text(0)
                              + (index == 1 ? QStringLiteral(", réglage du fichier")
                                            : QStringLiteral(", non retenu")));
    }
    // Every node keeps room for an image; a ticked option shows it only while not selected,
    // a group in every state.
    QPixmap blank(ImageSize, ImageSize);
    blank.fill(Qt::transparent);
    const QList<QPixmap> images = index >= 0 ? ImageList.GetBitmaps(index) : QList {blank};
    node->setIcon(0, QIcon(new SmoothIconEngine(images, index == 0 ? images : QList {blank})));
}

void TFormDetailConfig::showEvent(QShowEvent *event)
{
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TFormDetailConfig::FormShow()
{
    LabeledEditFichierIni->setText(FormMain->LabeledEditDossierCourant->text()
                                   + NomFichierConfiguration);
    const LectureConfiguration lecture =
            Lecture ? *Lecture : LireConfiguration(LabeledEditFichierIni->text());
    if (lecture.modification)
        LabeledEditDateHeureModification->setText(platform::dateTimeToStr(*lecture.modification));
    // The groups only: an option expanded would be said so to screen readers.
    for (int groupe = 0; groupe < TreeView->topLevelItemCount(); ++groupe)
        TreeView->topLevelItem(groupe)->setExpanded(true);
    NoeudsTreeView noeuds(this);
    MarquerParametres(lecture.valeurs, noeuds);
    // Out of the Tab chain, but the keyboard starts there: the arrows move through the tree and
    // scroll it, and a screen reader reads each item.
    TreeView->setCurrentItem(TreeView->topLevelItem(0));
    TreeView->setFocus();
}

LectureConfiguration LireConfiguration(const QString &fichier)
{
    LectureConfiguration lecture;
    if (const auto entree = platform::findEntry(fichier, platform::FILE_ATTRIBUTE_NORMAL))
        lecture.modification = entree->lastWrite;
    lecture.valeurs = LireParametres(fichier);
    return lecture;
}

void MarquerParametres(TFormDetailConfig *fenetre)
{
    NoeudsTreeView noeuds(fenetre);
    MarquerParametres(fenetre->LabeledEditFichierIni->text(), noeuds);
}
