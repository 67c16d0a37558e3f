#pragma once

#include <QDialog>
#include <QPointer>

#include "vcl/ImageList.h"

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;
class TLabeledEdit;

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

    void FormShow();

    // The image index of a node of the tree: -1 for none.
    static int ImageIndex(const QTreeWidgetItem *node);
    void SetImageIndex(QTreeWidgetItem *node, int index) const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void CreerControles();
};

// Ticks the chosen option of each setting of the file that the window names.
void MarquerParametres(TFormDetailConfig *fenetre);

extern QPointer<TFormDetailConfig> FormDetailConfig;
