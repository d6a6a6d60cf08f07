#pragma once

#include <foundation/qvExceptions.h>
#include <foundation/qvXmlDom.h>

#include <QString>
#include <QStringList>

// A request file (".hvfpml"): XML whose root element may have any name, with
// the paths below taken from the root:
//   hvFilePane/Command                      "LocalFile" or "LocalExe"
//   hvFilePane/LocalFile/Paths/Path         folders to search (one or more)
//   hvFilePane/LocalFile/Specs/Spec         file masks (one or more)
//   hvFilePane/LocalExe/Exe                 the program's name or path end
//   hvFilePane/LocalExe/Parameters          its command line
// Texts are trimmed; a missing element reads as empty.
//
// The file comes from outside (a web page or another program writes it), so
// it is read with care: only a regular file (a symbolic link, folder, pipe or
// device is refused, and a link is never followed), at most 64 KiB, no
// document type declaration, and then parsed by the hardened XML loader. A
// Path or Spec given twice counts once; more than 100 distinct ones of
// either is refused (each pair of them is a search of the folder tree).

QV_DECLARE_EXCEPTION(EhvRequest, EqvException)

constexpr qint64 kMaxRequestSize = 64 * 1024;
constexpr qsizetype kMaxRequestItems = 100;

class ThvRequest {
public:
  // Reads and parses the file. Afterwards, and only then, the file is deleted
  // when its name ends with ".hvfpml" and the name still leads to the very
  // file that was read (a symbolic link put there meanwhile is left alone).
  // Raises EhvRequest "LoadRequest( "<file>" )" around the reason (a file
  // too large, more than kMaxRequestItems paths or specs, ...); the request
  // is then empty and the file is kept.
  void LoadRequest(const QString& aFileName);
  // Whether the last LoadRequest deleted the file.
  bool Deleted() const { return mDeleted; }

  QString GetRequestCommand() const;
  // Each distinct text once, in document order.
  QStringList GetRequestPaths() const;
  QStringList GetRequestSpecs() const;
  QString GetRequestExe() const;
  QString GetRequestParameters() const;

private:
  TqvXmlNode Root() const { return mDoc ? mDoc.DocumentElement() : TqvXmlNode(); }
  QStringList Texts(const QString& aPath) const;

  TqvXmlDocument mDoc;
  bool mDeleted = false;
};

// The text of the element aParentName/aChildName below aNode; "" when it is
// missing.
QString selectString(const TqvXmlNode& aNode, const QString& aParentName,
                     const QString& aChildName);
