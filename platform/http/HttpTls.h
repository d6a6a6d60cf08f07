#pragma once

namespace http {

// Whether the HTTP layer can speak TLS at all; without it every https
// address fails. Once the transport module is loaded, whether its libcurl
// has a TLS backend; before that (a start-up check must not wait for the
// loading), whether the module is there and the libcurl it was built
// against has one.
bool HasTlsBackend();

}  // namespace http
