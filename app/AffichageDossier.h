#pragma once

#include "search/RechercheDisque.h"

#include <mutex>
#include <string>

class QLineEdit;

// Shows the walk's current folder in a field. The walk tells it of each folder from its own
// thread; the window's thread shows the folder entered last when it asks, once a display frame:
// a repaint per folder would cost the walk many times its own time, and the eye sees no
// difference.
class AffichageDossier : public search::Progress
{
public:
    explicit AffichageDossier(QLineEdit *field);

    // From the walk's thread.
    void entered(std::string_view nativeFolder) override;
    // From the window's thread: shows the folder entered last, if it is not shown yet.
    void afficher();

private:
    QLineEdit *m_field;
    std::mutex m_mutex;
    std::string m_last;
    bool m_pending = false;
};
