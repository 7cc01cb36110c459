#include "platform/ole/wmf_player.h"

bool WmfPlayer::play(const QByteArray& wmf, QPainter& painter, const QRect& target)
{
    (void)wmf;
    (void)painter;
    (void)target;
    return false;
}
