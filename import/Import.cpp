/*
 * Imports a file by copy or move and opens one for viewing, leaving the disk and desktop work to
 * the platform layer.
 */
#include "Import.h"

#include "platform/paths.h"
#include "platform/shell.h"

namespace import {

ResultatImport Importer(const QString &source, const QString &cible, ModeImport mode)
{
    ResultatImport resultat;
    resultat.copie = platform::copyFile(source, cible, &resultat.erreurCopie, &resultat.laisse);
    resultat.configurationPresente =
            resultat.erreurCopie.ownError() == platform::SystemError::Own::TargetNotEmpty;
    // Deletion waits for a successful copy, so a failed move keeps its source.
    if (resultat.copie && mode == ModeImport::Deplacer)
        resultat.supprime = platform::deleteFile(source, &resultat.erreurSuppression);
    return resultat;
}

void Voir(const QString &fichier, QObject *contexte, std::function<void()> sansApplication)
{
    // Without a separator, lastIndexOf gives -1 and cut is 0: the folder is empty and the name is
    // the whole text.
    const qsizetype cut = fichier.lastIndexOf(platform::Separateur) + 1;
    platform::openDocument(fichier.left(cut), fichier.mid(cut), contexte,
                           std::move(sansApplication));
}

} // namespace import
