/*
 * Reads six settings as option positions and ticks the matching nodes of a tree. Keys, defaults
 * and options are parallel arrays: an index means the same setting in each and in
 * ValeursParametres, so they must be reordered together. Nodes are reached through NoeudsArbre and
 * recognised by their text, not their place.
 */
#include "Parametres.h"

#include "IniFile.h"

const QString SectionParametres = QStringLiteral("Paramètres");

// Letter for letter as the game writes them: one "g" in "Agressivité", a plain "e" in
// "Vulner".
const std::array<QString, 6> ClesParametres = {QStringLiteral("Dimensions"),
                                               QStringLiteral("Agressivité"),
                                               QStringLiteral("RapportPilulesPacGums"),
                                               QStringLiteral("DuréeVulnerabilité"),
                                               QStringLiteral("NombreFantomesDepart"),
                                               QStringLiteral("NombrePortes")};

// Positions in OptionsParametres, not the values shown: the 1 for "NombreFantomesDepart" selects
// "4".
const std::array<int, 6> DefautsParametres = {0, 0, 1, 0, 1, 1};

const std::array<QStringList, 6> OptionsParametres = {
        QStringList {QStringLiteral("48 x 30"), QStringLiteral("64 x 40"),
                     QStringLiteral("80 x 50"), QStringLiteral("96 x 60"),
                     QStringLiteral("112 x 70")},
        QStringList {QStringLiteral("25%"), QStringLiteral("33%"), QStringLiteral("50%")},
        QStringList {QStringLiteral("1/50"), QStringLiteral("1/100"), QStringLiteral("1/150")},
        QStringList {QStringLiteral("100 cases"), QStringLiteral("50 cases"),
                     QStringLiteral("25 cases")},
        QStringList {QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                     QStringLiteral("6")},
        QStringList {QStringLiteral("1/150 cases"), QStringLiteral("1/75 cases"),
                     QStringLiteral("1/50 cases")}};

ValeursParametres LireParametres(const QString &fichier)
{
    const TIniFile ini(fichier);
    ValeursParametres valeurs;
    // A number outside the options, such as 9, is kept as read and later matches no node.
    for (size_t i = 0; i < ClesParametres.size(); ++i)
        valeurs[i] = ini.ReadInteger(SectionParametres, ClesParametres[i], DefautsParametres[i]);
    return valeurs;
}

void MarquerParametres(const QString &fichier, NoeudsArbre &noeuds)
{
    MarquerParametres(LireParametres(fichier), noeuds);
}

void MarquerParametres(const ValeursParametres &valeurs, NoeudsArbre &noeuds)
{
    for (int position = 0; position < noeuds.Count(); ++position) {
        const QString texte = noeuds.Text(position);
        // Each text is looked up under every setting, so no two settings may share one: "1/50" and
        // "1/50 cases" stay distinct because indexOf compares whole strings.
        for (size_t cle = 0; cle < OptionsParametres.size(); ++cle) {
            const qsizetype option = OptionsParametres[cle].indexOf(texte);
            // Without the first test, a stored -1 would equal the "not found" of indexOf and tick
            // unrelated nodes, groups included.
            if (option >= 0 && option == valeurs[cle])
                noeuds.SetImageIndex(position, 1);
        }
    }
}
