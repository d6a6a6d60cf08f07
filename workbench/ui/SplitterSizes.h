#pragma once

class QSplitter;

// Gives the widget at aIndex of a splitter of two aWanted pixels, as far
// as both widgets' least sizes allow; nothing for a negative aWanted or
// before the splitter has a size. A size the user chose is kept apart and
// fitted again at each resize, so that a window made small and then large
// gives the pane its size back (and a squeezed size is never taken for
// the user's).
void FitSplitter(QSplitter* aSplitter, int aIndex, int aWanted);
