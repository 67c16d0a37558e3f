#pragma once

#include <QMargins>
#include <QObject>
#include <QRect>

#include <functional>

class QWidget;

// Places a window, frame included, at the centre of an area (the screen, the window it belongs
// to) when it is first shown. An X11 window manager frames a window once it is shown, and says
// how wide the frame is later still: centred before that, the window sits half a title bar off.
// It is centred again, once, when the frame is known. Elsewhere (Wayland) the compositor places
// windows.
class CentredPlacement : public QObject
{
public:
    CentredPlacement(QWidget *window, std::function<QRect()> area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void centre(const QMargins &frame);

    QWidget *m_window;
    std::function<QRect()> m_area;
    bool m_placed = false;
    bool m_frameCentred = false;
};
