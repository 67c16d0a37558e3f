#pragma once

#include <QString>

namespace platform {

// Why an operation of this layer failed: the system's own error number (errno here,
// GetLastError on Windows), kept as the system gave it, or a failure this layer finds itself.
// Only the backend reads the number; above it an error is told, in French, by text().
class SystemError
{
public:
    enum class Own {
        None,
        NotRegularFile, // a folder, a pipe, a device: no file to copy
        SameFile, // the source and the target are one file
        PseudoFileSystem, // a file of the kernel's, not of a disk
        TargetNotEmpty, // the target already holds a file with something in it
    };

    SystemError() = default;
    // The error the last failed system call of this thread left.
    static SystemError last();
    static SystemError native(int code);
    static SystemError own(Own what);

    bool isError() const { return m_code != 0 || m_own != Own::None; }
    Own ownError() const { return m_own; }
    int nativeCode() const { return m_code; }
    // One sentence in French; the system's number where no sentence is known for it.
    QString text() const;

private:
    int m_code = 0;
    Own m_own = Own::None;
};

} // namespace platform
