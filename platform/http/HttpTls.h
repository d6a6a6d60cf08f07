#pragma once

namespace http {

// Whether the linked libcurl can speak TLS at all (it was built with a TLS
// backend); without one every https address fails.
bool HasTlsBackend();

}  // namespace http
