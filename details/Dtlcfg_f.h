#pragma once

#include <QDialog>
#include <QPointer>

#include "details/Parametres.h"
#include "vcl/ImageList.h"

#include <QDateTime>

#include <memory>
#include <optional>

class QTreeWidget;
class QTreeWidgetItem;
class TLabeledEdit;

// What the detail window shows of a file, read from its disk: its last write (none when the
// file cannot be found) and its settings.
struct LectureConfiguration
{
    std::optional<QDateTime> modification;
    ValeursParametres valeurs {};
};
LectureConfiguration LireConfiguration(const QString &fichier);

// The read-only window that shows what a configuration file holds: its path, when it was last
// written, and the six settings as a fixed tree with the chosen option of each ticked.
class TFormDetailConfig : public QDialog
{
    Q_OBJECT

public:
    explicit TFormDetailConfig(QWidget *owner);
    ~TFormDetailConfig() override;

    TImageList ImageList {{QStringLiteral(":/images/arbre-groupe.png"),
                           QStringLiteral(":/images/arbre-coche.png")}};
    TLabeledEdit *LabeledEditFichierIni;
    TLabeledEdit *LabeledEditDateHeureModification;
    QTreeWidget *TreeView;
    // The file as read off the window's thread by whoever opens the window, which may wait on
    // a slow disk; FormShow reads the file itself when it is not given.
    std::optional<LectureConfiguration> Lecture;

    void FormShow();

    // The image index of a node of the tree: -1 for none.
    static int ImageIndex(const QTreeWidgetItem *node);
    void SetImageIndex(QTreeWidgetItem *node, int index) const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void CreerControles();
};

// Ticks the chosen option of each setting of the file that the window names.
void MarquerParametres(TFormDetailConfig *fenetre);

extern QPointer<TFormDetailConfig> FormDetailConfig;
