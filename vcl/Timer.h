#pragma once

#include <QTimer>

// A timer that carries one integer of state, as the start-up sequence needs for its stage.
class TTimer : public QTimer
{
public:
    using QTimer::QTimer;

    int Tag = 0;
};
