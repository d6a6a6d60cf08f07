// Stylesheet transforms through the XSLT module (qvXsltModule.h), loaded
// by the first transform: stylesheets run with every file, folder and
// network access refused, and a refused access fails the transform.

#include "qvXmlDom.h"

#include "qvXmlDomInternal.h"

#include <foundation/qvXsltModule.h>
#include <platform/rtl/LoadableModule.h>

#include <QStringDecoder>

#include <mutex>

#include <dlfcn.h>

using namespace qvxmldom;

namespace {

// The XSLT module, loaded by the first transform and kept (libxslt keeps
// process-wide state). A failed load raises EqvXMLDom with the reason and
// is tried again by the next transform.
const xsltmodule::TInterface& XsltModule() {
  static std::mutex mutex;
  static const xsltmodule::TInterface* loaded = nullptr;
  const std::lock_guard<std::mutex> lock(mutex);
  if (loaded) return *loaded;
  const QString path = rtl::ModuleFilePath(xsltmodule::kFileName, "QVPRISM_XSLT_MODULE");
  const auto opening = rtl::OpenModule<xsltmodule::TInterface>(path, RTLD_NOW | RTLD_LOCAL, xsltmodule::kEntryPoint,
                                                               xsltmodule::kInterfaceVersion);
  if (!opening.Interface)
    throw EqvXMLDom(QStringLiteral("XSLTransform: ") +
                    rtl::ModuleFaultText(opening.Fault, path, QStringLiteral("XSLT module"), opening.Reason));
  loaded = opening.Interface;
  return *loaded;
}

}  // namespace

QString TqvXmlDom::XSLTransform(const QString& aXML, const QString& aXSL) {
  RawDoc xml = ParseText(aXML);
  RawDoc xsl = ParseText(aXSL);
  const xsltmodule::TInterface& module = XsltModule();

  MessageCapture capture;
  SafeScope scope;
  const CLocaleScope numbers;
  const xsltmodule::TOutcome outcome = module.Transform(xml.get(), xsl.release(), CollectGenericMessage);
  switch (outcome.Failure) {
    case xsltmodule::TFailure::None:
      break;
    case xsltmodule::TFailure::InvalidStylesheet:
      throw EqvXMLDom(QStringLiteral("XSLTransform: the stylesheet is not valid: ") + capture.Text());
    case xsltmodule::TFailure::OutOfMemory:
      throw EqvXMLDom(QStringLiteral("XSLTransform: out of memory"));
    case xsltmodule::TFailure::Refused:
      throw EqvXMLDom(QStringLiteral("XSLTransform: the stylesheet may not access ") + FileQuoted(outcome.Detail));
    case xsltmodule::TFailure::Failed:
      throw EqvXMLDom(QStringLiteral("XSLTransform: ") +
                      (outcome.Detail.trimmed().isEmpty() ? capture.Text() : outcome.Detail.simplified()));
    case xsltmodule::TFailure::CannotWrite:
      throw EqvXMLDom(QStringLiteral("XSLTransform: the result cannot be written"));
  }
  if (!outcome.Encoding.isEmpty() && outcome.Encoding.compare("UTF-8", Qt::CaseInsensitive) != 0) {
    QStringDecoder decoder(outcome.Encoding.constData());
    if (decoder.isValid()) return decoder.decode(outcome.Output);
  }
  return QString::fromUtf8(outcome.Output);
}
