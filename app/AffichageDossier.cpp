#include "AffichageDossier.h"

#include <QFile>
#include <QLineEdit>

namespace {
constexpr qint64 FrameMilliseconds = 16;
}

AffichageDossier::AffichageDossier(QLineEdit *field) : m_field(field)
{
    m_sinceShown.start();
}

void AffichageDossier::entered(std::string_view nativeFolder)
{
    m_last.assign(nativeFolder);
    m_pending = true;
    if (m_sinceShown.elapsed() >= FrameMilliseconds)
        show();
}

void AffichageDossier::finish()
{
    if (m_pending)
        show();
}

void AffichageDossier::show()
{
    m_field->setText(QFile::decodeName(QByteArray::fromStdString(m_last)));
    m_field->repaint();
    m_pending = false;
    m_sinceShown.start();
}
