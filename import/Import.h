#pragma once

#include <QString>

#include <functional>

#include "platform/errors.h"
#include "platform/files.h"

class QObject;

namespace import {

enum class ModeImport { Copier = 0, Deplacer = 1 };

struct ResultatImport
{
    bool copie = false; // the target holds the source's content
    bool supprime = false; // in the mode "Déplacer", the source is gone
    // The target held a configuration by the time of the copy: nothing was touched.
    bool configurationPresente = false;
    platform::SystemError erreurCopie; // why the copy failed
    platform::CopyLeft laisse; // what a failed copy left in the target folder
    platform::SystemError erreurSuppression; // why the source could not be deleted
};

// Copies the source file to the target path, which may only be free or hold an empty file; in
// the mode "Déplacer", then deletes the source. A failed copy keeps the source, and leaves the
// target as it was unless `laisse` says otherwise; a failed delete keeps the copy.
ResultatImport Importer(const QString &source, const QString &cible, ModeImport mode);

// Opens a file in place, in the application the desktop associates with it, or offers the
// desktop's chooser of an application; `sansApplication` is called later when nothing can open
// it, unless `contexte` is gone by then.
void Voir(const QString &fichier, QObject *contexte, std::function<void()> sansApplication);

} // namespace import
