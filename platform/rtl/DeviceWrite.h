#pragma once

#include <QByteArrayView>

class QIODevice;

// Writes all of aBytes to aDevice. A disk that fills up takes part of a
// write and says nothing; the next write is refused with the reason. So a
// short write is followed by another for the rest, and false means the
// device refused: its errorString() then says why ("No space left on
// device", "File too large"), never "Unknown error".
bool WriteFully(QIODevice& aDevice, QByteArrayView aBytes);
