/*
 * Turns a failure into one French sentence. The static makers fill either the system's number or
 * this layer's own reason and leave the other field at its default. text() looks at the own reason
 * first, then seeks the number in a constant table, and falls back on showing the number itself.
 */
#include "errors.h"

#include <cerrno>

namespace platform {

namespace {

struct Known
{
    int code;
    // UTF-8 bytes, since text() decodes them with fromUtf8: the accents depend on it.
    const char *text;
};

// What a copy, a delete or the making of a folder meets, said as a user can act on it.
constexpr Known KnownErrors[] = {
        {ENOSPC, "Il n'y a plus de place sur le disque."},
        {EDQUOT, "Le quota d'espace disque de l'utilisateur est atteint."},
        {EACCES, "L'accès est refusé."},
        {EPERM, "L'opération n'est pas permise."},
        {EROFS, "Le système de fichiers est en lecture seule."},
        {ENOENT, "Le fichier ou le dossier n'existe pas."},
        {ENOTDIR, "Un élément du chemin n'est pas un dossier."},
        {EISDIR, "Le chemin désigne un dossier."},
        {EIO, "Erreur d'entrée-sortie sur le disque."},
        {EEXIST, "Le fichier existe déjà."},
        {ELOOP, "Trop de liens symboliques dans le chemin."},
        {ENAMETOOLONG, "Le nom du fichier est trop long."},
        {EXDEV, "Le fichier n'est pas sur le même système de fichiers."},
        {ETXTBSY, "Le fichier est en cours d'utilisation."},
        {EBUSY, "Le fichier ou le dossier est occupé."},
        {EINVAL, "Le système de fichiers refuse l'opération."},
        {ENOMEM, "La mémoire est insuffisante."},
        {EMFILE, "Trop de fichiers sont ouverts par le programme."},
        {ENFILE, "Trop de fichiers sont ouverts sur le système."},
        {EFBIG, "Le fichier est trop grand."},
        {EAGAIN, "La ressource est temporairement indisponible."},
        {EINTR, "L'opération a été interrompue."},
        {ENXIO, "Le périphérique n'existe pas ou n'est pas prêt."},
        {ENODEV, "Le périphérique n'existe pas."},
        {ESTALE, "Le fichier n'est plus accessible sur le serveur (NFS)."},
        {ENOTCONN, "Le système de fichiers n'est plus connecté."},
        {ETIMEDOUT, "Le délai d'attente est dépassé."},
        {EOVERFLOW, "Le fichier est trop grand pour être lu."},
        {ENOTEMPTY, "Le dossier n'est pas vide."},
        {EBADF, "Le fichier n'est plus ouvert."},
        {EOPNOTSUPP, "Le système de fichiers ne permet pas cette opération."},
};

} // namespace

// Must come before any other call that can change errno, closing a descriptor included, or the
// error told is that later one's.
SystemError SystemError::last()
{
    return native(errno);
}

// Zero is accepted and gives an object that isError() takes for no error, with an empty text.
SystemError SystemError::native(int code)
{
    SystemError error;
    error.m_code = code;
    return error;
}

SystemError SystemError::own(Own what)
{
    SystemError error;
    error.m_own = what;
    return error;
}

QString SystemError::text() const
{
    // Without a default case, a value added to Own but not here would drop to the code, which
    // own() leaves at 0, and give an empty text.
    switch (m_own) {
    case Own::NotRegularFile:
        return QStringLiteral("Ce n'est pas un fichier ordinaire.");
    case Own::SameFile:
        return QStringLiteral("La source et la cible sont le même fichier.");
    case Own::PseudoFileSystem:
        return QStringLiteral("Le fichier appartient à un système de fichiers du noyau, pas à "
                              "un disque.");
    case Own::TargetNotEmpty:
        return QStringLiteral("La cible contient déjà un fichier qui n'est pas vide.");
    case Own::None:
        break;
    }
    if (m_code == 0)
        return QString();
    for (const Known &known : KnownErrors) {
        if (known.code == m_code)
            return QString::fromUtf8(known.text);
    }
    // Code 71, for which the table has no entry, gives "Erreur du système numéro 71."
    return QStringLiteral("Erreur du système numéro %1.").arg(m_code);
}

} // namespace platform
