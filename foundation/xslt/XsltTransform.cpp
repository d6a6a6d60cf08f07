// The libxslt half of the XML document helper: built as
// QvDlls/libqvXslt.so and loaded by the first transform (in-step:
// xslt-module-interface).

#include <foundation/qvXsltModule.h>

#include <libexslt/exslt.h>
#include <libxml/tree.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

namespace xsltmodule {
namespace {

struct DocDeleter {
  void operator()(xmlDocPtr aDoc) const { xmlFreeDoc(aDoc); }
};
struct StylesheetDeleter {
  void operator()(xsltStylesheetPtr aStyle) const { xsltFreeStylesheet(aStyle); }
};
struct TransformCtxtDeleter {
  void operator()(xsltTransformContextPtr aCtxt) const { xsltFreeTransformContext(aCtxt); }
};

void CollectToTarget(void* aTarget, const char* aFormat, ...) {
  va_list args;
  va_start(args, aFormat);
  AppendFormatted(*static_cast<QString*>(aTarget), aFormat, args);
  va_end(args);
}

struct TransformGuard {
  QString refused;  // the first resource the stylesheet was refused
};

int ForbidAccess(xsltSecurityPrefsPtr, xsltTransformContextPtr aCtxt, const char* aValue) {
  if (aCtxt) {
    if (auto guard = static_cast<TransformGuard*>(aCtxt->_private); guard && guard->refused.isEmpty())
      guard->refused = QString::fromUtf8(aValue ? aValue : "?");
    aCtxt->state = XSLT_STATE_STOPPED;
  }
  return 0;
}

xsltSecurityPrefsPtr gForbidAll = nullptr;

void EnsureInitialised(TMessageSink aSink) {
  static std::once_flag once;
  std::call_once(once, [aSink] {
    xsltSetGenericErrorFunc(nullptr, aSink);
    exsltRegisterAll();
    gForbidAll = xsltNewSecurityPrefs();
    for (xsltSecurityOption option : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                      XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
      xsltSetSecurityPrefs(gForbidAll, option, ForbidAccess);
    // Also guards xsl:import and xsl:include while a stylesheet compiles.
    xsltSetDefaultSecurityPrefs(gForbidAll);
  });
}

TOutcome Transform(xmlDocPtr aXml, xmlDocPtr aXsl, TMessageSink aSink) {
  std::unique_ptr<xmlDoc, DocDeleter> xsl(aXsl);
  try {
    EnsureInitialised(aSink);
    std::unique_ptr<xsltStylesheet, StylesheetDeleter> style(xsltParseStylesheetDoc(xsl.get()));
    // The stylesheet did not take the document on failure.
    if (!style) return {TFailure::InvalidStylesheet, {}, {}, {}};
    xsl.release();  // owned by the stylesheet now

    std::unique_ptr<xsltTransformContext, TransformCtxtDeleter> ctxt(xsltNewTransformContext(style.get(), aXml));
    if (!ctxt) return {TFailure::OutOfMemory, {}, {}, {}};
    TransformGuard guard;
    QString messages;
    ctxt->_private = &guard;
    xsltSetCtxtSecurityPrefs(gForbidAll, ctxt.get());
    xsltSetTransformErrorFunc(ctxt.get(), &messages, CollectToTarget);

    std::unique_ptr<xmlDoc, DocDeleter> result(
        xsltApplyStylesheetUser(style.get(), aXml, nullptr, nullptr, nullptr, ctxt.get()));
    if (!guard.refused.isEmpty()) return {TFailure::Refused, guard.refused, {}, {}};
    if (!result || ctxt->state != XSLT_STATE_OK) return {TFailure::Failed, messages, {}, {}};

    xmlChar* output = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&output, &length, result.get(), style.get()) != 0)
      return {TFailure::CannotWrite, {}, {}, {}};
    TOutcome outcome;
    outcome.Output = QByteArray(reinterpret_cast<const char*>(output), output ? length : 0);
    xmlFree(output);
    const xmlChar* encoding = nullptr;
    XSLT_GET_IMPORT_PTR(encoding, style.get(), encoding)
    if (encoding) outcome.Encoding = QByteArray(reinterpret_cast<const char*>(encoding));
    return outcome;
  } catch (const std::bad_alloc&) {
    return {TFailure::OutOfMemory, {}, {}, {}};
  }
}

}  // namespace
}  // namespace xsltmodule

extern "C" __attribute__((visibility("default"))) const xsltmodule::TInterface* qvXsltInterface() {
  static const xsltmodule::TInterface kInterface{xsltmodule::kInterfaceVersion, &xsltmodule::Transform};
  return &kInterface;
}
