/*
 * A one-slot mailbox between two threads: a newer folder overwrites one not yet shown.
 */
#include "AffichageDossier.h"

#include <QFile>
#include <QLineEdit>

AffichageDossier::AffichageDossier(QLineEdit *field) : m_field(field) { }

void AffichageDossier::entered(std::string_view nativeFolder)
{
    const std::lock_guard lock(m_mutex);
    m_last.assign(nativeFolder);
    m_pending = true;
}

void AffichageDossier::afficher()
{
    QByteArray folder;
    {
        const std::lock_guard lock(m_mutex);
        if (!m_pending)
            return;
        folder = QByteArray::fromStdString(m_last);
        m_pending = false;
    }
    // Outside the lock, so that the walk never waits for the field to update.
    m_field->setText(QFile::decodeName(folder));
}
