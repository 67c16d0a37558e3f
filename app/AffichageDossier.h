#pragma once

#include "../search/RechercheDisque.h"

#include <QElapsedTimer>

#include <string>

class QLineEdit;

// Shows the walk's current folder in a field. A repaint per folder would cost the walk many
// times its own time, so the field is repainted at most once a display frame, and once more at
// the end with the last folder entered: the eye sees no difference.
class AffichageDossier : public search::Progress
{
public:
    explicit AffichageDossier(QLineEdit *field);

    void entered(std::string_view nativeFolder) override;
    // Shows the last folder entered, if any.
    void finish();

private:
    void show();

    QLineEdit *m_field;
    QElapsedTimer m_sinceShown;
    std::string m_last;
    bool m_pending = false;
};
