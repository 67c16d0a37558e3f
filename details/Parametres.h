#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The six game settings of a configuration file, each the position of its chosen option.
extern const QString SectionParametres;
extern const std::array<QString, 6> ClesParametres;
extern const std::array<int, 6> DefautsParametres;

using ValeursParametres = std::array<int, 6>;

// The options of each setting, in the order of ClesParametres, as the detail tree shows them.
extern const std::array<QStringList, 6> OptionsParametres;

// The six settings of a file; what cannot be read takes its default.
ValeursParametres LireParametres(const QString &fichier);

// The nodes of a tree, numbered from the top, groups and options alike.
class NoeudsArbre
{
public:
    virtual ~NoeudsArbre() = default;
    virtual int Count() const = 0;
    virtual QString Text(int position) const = 0;
    virtual void SetImageIndex(int position, int imageIndex) = 0;
};

// Ticks (image 1) the node of the option that each setting of the file holds.
void MarquerParametres(const QString &fichier, NoeudsArbre &noeuds);
// The same with settings read beforehand.
void MarquerParametres(const ValeursParametres &valeurs, NoeudsArbre &noeuds);
