#pragma once

// What the XML document helper (qvXmlDomXslt.cpp) and its XSLT module
// (QvDlls/libqvXslt.so, the libxslt and EXSLT half, loaded by the first
// transform) share. libxslt, EXSLT and what they pull in (libgcrypt) are
// not needed before a program's first transform, so no program loads them
// at start. Both halves are built from this tree by the same compiler and
// run on the process's one libxml2, so its documents cross; exceptions do
// not: the module answers every failure as a value.
// in-step: xslt-module-interface (bump kInterfaceVersion on any change here)

#include <QByteArray>
#include <QString>

#include <cstdarg>
#include <cstdio>

struct _xmlDoc;

namespace xsltmodule {

inline constexpr int kInterfaceVersion = 1;

// The file name of the module in the program's QvDlls folder.
inline constexpr char kFileName[] = "libqvXslt.so";
// The one symbol the module exports: a C function answering its interface.
inline constexpr char kEntryPoint[] = "qvXsltInterface";

// A libxml2 or libxslt message, printf-formatted, appended to aTarget (both
// halves collect messages this way).
inline void AppendFormatted(QString& aTarget, const char* aFormat, va_list aArgs) {
  char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, aFormat, aArgs);
  aTarget += QString::fromUtf8(buffer);
}

// libxml2's generic message callback (xmlGenericErrorFunc).
using TMessageSink = void (*)(void* aContext, const char* aFormat, ...);

enum class TFailure {
  None,
  InvalidStylesheet,  // the stylesheet did not compile (its messages went to the sink)
  OutOfMemory,
  Refused,            // Detail: the first resource the stylesheet was refused
  Failed,             // Detail: the transform's own messages (may be empty)
  CannotWrite,        // the result could not be serialised
};

struct TOutcome {
  TFailure Failure = TFailure::None;
  QString Detail;
  QByteArray Output;    // the serialised result
  QByteArray Encoding;  // the stylesheet's output encoding, empty when none is named
};

struct TInterface {
  int Version;  // kInterfaceVersion of the module's build
  // Transforms aXml by the stylesheet document aXsl, which the module takes
  // over and frees. Stray messages of libxslt go to aSink. File and network
  // access from the stylesheet (documents, imports, output files) is
  // refused. Never raises.
  TOutcome (*Transform)(_xmlDoc* aXml, _xmlDoc* aXsl, TMessageSink aSink);
};

using TEntryPoint = const TInterface* (*)();

}  // namespace xsltmodule
