#pragma once

#include <QtGlobal>

// While it lives (around the construction of the application object), Qt's failure to reach a
// display ends the process with a French message on stderr and status 1, where Qt would abort
// with its own English advice. Qt's messages meanwhile are held, and follow the French one when
// it fails; otherwise they go on to the previous handler.
class SessionGraphiqueRequise
{
public:
    SessionGraphiqueRequise();
    ~SessionGraphiqueRequise();

    SessionGraphiqueRequise(const SessionGraphiqueRequise &) = delete;
    SessionGraphiqueRequise &operator=(const SessionGraphiqueRequise &) = delete;

private:
    QtMessageHandler m_previous;
};
