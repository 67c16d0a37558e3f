#pragma once

#include <QString>

namespace import {

enum class ModeImport { Copier = 0, Deplacer = 1 };

struct ResultatImport
{
    bool copie = false; // the target holds the source's content
    bool supprime = false; // in the mode "Déplacer", the source is gone
};

// Copies the source file over the target file; in the mode "Déplacer", then deletes the source.
// A failed copy leaves both files as they were; a failed delete keeps the copy.
ResultatImport Importer(const QString &source, const QString &cible, ModeImport mode);

// Opens a file in place, in the application the desktop associates with it.
void Voir(const QString &fichier);

} // namespace import
