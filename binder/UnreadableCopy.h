#pragma once

#include <QString>
#include <QtGlobal>

// A file the binder could not read (Config.xml, IntCache.xml) may hold work
// one bad byte away from readable: before anything replaces or removes it,
// a copy is set aside beside it, private to the user (mode 0600 from its
// first byte, whatever mode the file had: Config.xml holds the database
// passwords), once per content, so that a file that stays unreadable start
// after start is kept once and not once per start.

// The copy of aFile beside it, named as CreateUniqueFileName names aBase
// with aFile's suffix ("Config.unreadable" gives Config-unreadable.xml,
// then Config-unreadable_hhnn.xml ...): an earlier copy holding the same
// bytes when there is one (nothing is written then), else a new one. Only
// a regular file of at most aMaxBytes (the limit of its kind) is read or
// copied (CopyFileAtomically). Raises when aFile cannot be read, is refused
// (EFileStreamError naming it), or the copy cannot be written.
QString KeepUnreadableCopy(const QString& aFile, const QString& aBase, qint64 aMaxBytes);
