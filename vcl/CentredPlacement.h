#pragma once

#include <QObject>
#include <QRect>

#include <functional>

class QWidget;

// Places a window, frame included, at the centre of an area (the screen, the window it belongs
// to) when it is first shown. An X11 window manager frames a window once it is shown, and says
// how thick the frame is later still, at a moment of its own: the window is centred as it shows,
// as if it had no frame, and again, once, when the window manager says how thick its frame is.
// It is kept on the screen where it fits. Elsewhere (Wayland) the compositor places windows.
class CentredPlacement : public QObject
{
public:
    CentredPlacement(QWidget *window, std::function<QRect()> area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centre();

    QWidget *m_window;
    std::function<QRect()> m_area;
    bool m_placed = false;
    bool m_showing = false;
    bool m_frameKnown = false;
};
