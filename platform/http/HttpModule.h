#pragma once

// What the HTTP layer and its transport module (libqvHttpTransport.so, the
// libcurl-backed half, loaded at run time) share. Both are built from this
// tree by the same compiler, so C++ types cross; exceptions do not: the
// module answers every failure as a TOutcome and the layer raises it.
// in-step: http-module-interface (bump kInterfaceVersion on any change here)

#include <platform/http/Http.h>

#include <QString>

namespace http::module {

inline constexpr int kInterfaceVersion = 1;

// The file name of the module in the program's QvDlls folder.
inline constexpr char kFileName[] = "libqvHttpTransport.so";
// The one symbol the module exports: a C function answering its interface.
inline constexpr char kEntryPoint[] = "qvHttpTransportInterface";

// Which exception of Http.h stands for a failed request.
enum class TFailure { None, Error, Timeout, ReplyTooLarge, Protocol };

struct TOutcome {
  TFailure Failure = TFailure::None;
  QString Message;     // the exception's message
  int StatusCode = 0;  // TFailure::Protocol: the HTTP status
};

struct TInterface {
  int Version;  // kInterfaceVersion of the module's build
  // Performs aRequest as http::Perform describes; aReply is filled only on
  // success. Never raises.
  TOutcome (*Perform)(const TRequest& aRequest, QIODevice* aSink, TReply& aReply);
  // Whether the libcurl the module runs on was built with a TLS backend.
  bool (*HasTlsBackend)();
};

using TEntryPoint = const TInterface* (*)();

}  // namespace http::module
