#pragma once

#include "ConnectionParams.h"

#include <foundation/qvExceptions.h>
#include <foundation/qvXmlDom.h>

#include <QString>
#include <QStringList>

#include <vector>

// A workbench project (".qsas"): the project defaults and one page per query
// tab, as plain values, and their XML form (root "qvroot" with "Default"
// and "Pages"). Passwords are written encrypted (TqvEncrypt) and never in
// the clear. The main window maps these values onto its widgets.

QV_DECLARE_EXCEPTION(EQueryScopeProject, EqvException)

inline const QString kAllCategories = QStringLiteral("All categories");

struct TProjectDefaults {
  // The file holds no server type or cursors for the defaults: those keep
  // their initial values.
  TConnectionParams Connection;
  QString ScratchPad;
  int ScratchPadPanelWidth = 200;  // read as at least 10
  bool ShowBasicQueryInfo = true;
  bool ShowQueryStatsInfo = true;
  bool ShowQueryDebugInfo = false;
  bool PlayMediaFile = true;
  bool MultiLineTabs = true;
  bool SyntaxHighlight = true;
  bool StripComments = true;
  bool SendAsSingleCommand = false;
  QString ShowCategory = kAllCategories;
  QString TabFilter;
  QString ActiveTab;
  bool operator==(const TProjectDefaults&) const = default;
};

struct TProjectPage {
  QString Name = QStringLiteral("untitled");
  // Panel sizes; -1 when the file has none (the new tab's own size stays).
  int BottomDataPanel = -1;
  int InfoMemoPanel = -1;
  int TableListPanel = -1;
  TConnectionParams Connection;
  QString Sort;
  bool EditMode = false;
  bool Locked = false;
  bool SkipGrid = false;
  QString PrefixEd;
  bool PrefixSearchActive = false;
  QString SchemaFilter;
  bool TablesOnly = true;
  bool SortTables = true;
  bool SortFields = false;
  QString FindColumn, FindText;
  bool SyntaxHighlight = true;  // written only: a loaded tab takes the project's
  bool StripComments = true;
  bool SendAsSingleCommand = false;
  QStringList QueryLines;   // kept exactly, leading and trailing blanks included
  QStringList Parameters;   // name=value;type lines
  QStringList ExportMods;   // field=modifier,... lines
  QStringList ColumnWidths; // field name=width lines
  QString SelectedCategories;  // CSV text
  bool operator==(const TProjectPage&) const = default;
};

struct TProject {
  TProjectDefaults Default;
  std::vector<TProjectPage> Pages;
};

// The document of the project; raises when encryption fails.
TqvXmlDocument ProjectToDocument(const TProject& aProject);

// The defaults of a loaded document; a password neither decryption reads
// stays empty.
TProjectDefaults ProjectDefaultsFromDocument(const TqvXmlDocument& aDocument);
// The Page elements in order.
std::vector<TqvXmlNode> ProjectPageNodes(const TqvXmlDocument& aDocument);
// One page. Raises EQueryScopeProject naming the page for a server type,
// cursor type or cursor location that is neither a number in range nor a
// known name.
TProjectPage ProjectPageFromNode(const TqvXmlNode& aPage);

