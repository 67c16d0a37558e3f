#pragma once

#include <QList>
#include <QObject>
#include <QRect>

class QWidget;

// Keeps controls at fixed distances from the edges of their window as it is resized: a control
// anchored left and right widens with the window, one anchored right alone moves with it.
class Anchors : public QObject
{
public:
    explicit Anchors(QWidget *window);

    // Records the control's distances as the window's present size gives them.
    void add(QWidget *control, Qt::Edges edges);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Anchored
    {
        QWidget *control;
        Qt::Edges edges;
        QRect designed;
        QSize window;
    };
    QWidget *m_window;
    QList<Anchored> m_controls;
};
